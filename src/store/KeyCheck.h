#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace vqx {

class ModCrypt;

// Records carry no check value, so whether a key is the one the sets were written under is told
// from what it makes of them: the right key gives typed text, a wrong one noise.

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

// Whether a whole record (LinksRecord::kSize bytes) has an address to judge it by.
bool hasAddress(const char* record);

// Whether the records `theirs` (a conflict copy, say) were written under another key than
// `password`, judged against `ours`, records known to be under `password` (the folder's own):
// true when their sampled sets do not read plainly while ours do (or there are none of ours);
// when ours do not read as addresses either (a user's own kind of addresses), any of their
// texts holding control characters tells it. False when nothing can be told (no addresses in
// theirs). The caller holds the cipher context.
bool writtenUnderAnotherKey(const std::vector<QByteArray>& theirs,
                            const std::vector<QByteArray>& ours, ModCrypt& crypt,
                            const QString& password);

} // namespace vqx
