#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace vqx {

class ModCrypt;

// What the links files of a store tell about its window password when the password file is
// missing or damaged: whether there are sets at all, and whether a candidate password
// decrypts them into text that reads as the sets it was entered as.

// True when a folder of the tree (the data root included) holds a links file with at least one
// whole record. Only regular files count; links are not followed.
bool storeHasSets(const QString& dataRoot);

// Whole records whose address field is not empty, read from the links files of the tree (the
// data root first, then breadth-first), at most `perFile` from one file and `max` in all.
std::vector<QByteArray> sampleStoredSets(const QString& dataRoot, int max = 8, int perFile = 3);

// A decrypted address reads as one when, blanks around it aside, it is not empty, holds only
// visible ASCII characters and Latin-1 letters (no blanks), and has an address's shape: a
// scheme ("://"), or a host part (the text before the first "/", ":", "?" or "#") that is
// "localhost" or holds a dot between two other characters.
bool readsAsAddress(const QString& url);
// Text of the code page without control characters (the C1 range included).
bool isPrintableText(const QString& text);

// The rule for accepting a candidate for sets without a password record: a sampled set reads
// plainly when its address reads as an address and its title and username are printable; the
// candidate is accepted when there is at least one sample and at least half of them read
// plainly (one odd address does not lock the user out; a wrong key turns nearly every byte
// into noise, so several samples reading plainly by chance is out of reach). The caller holds
// the cipher context.
bool decryptsStoredSets(const std::vector<QByteArray>& samples, ModCrypt& crypt,
                        const QString& candidate);

} // namespace vqx
