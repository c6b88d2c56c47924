#pragma once

#include "store/KeyCheck.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace vqx {

class ModCrypt;

// What the links files of a store tell about its window password when the password file is
// missing or damaged: whether there are sets at all, and whether a candidate password
// decrypts them into text that reads as the sets it was entered as (store/KeyCheck.h).

// True when a folder of the tree (the data root included) holds a links file with at least one
// whole record. Only regular files count; links are not followed.
bool storeHasSets(const QString& dataRoot);

// Whole records whose address field is not empty, read from the links files of the tree (the
// data root first, then breadth-first), at most `perFile` from one file and `max` in all.
std::vector<QByteArray> sampleStoredSets(const QString& dataRoot, int max = 8, int perFile = 3);

} // namespace vqx
