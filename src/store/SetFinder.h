#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace vqx {

class ModCrypt;

// One logon set as the find bar knows it: where it is (folder directory, row from 0) and the
// three texts it is found by. Passwords are never decrypted for finding.
struct FoundSet {
    QString folder;
    int row = 0;
    QString title;
    QString username;
    QString url;
};

// The text with its accents taken off ("Ärzte" -> "Arzte").
QString withoutAccents(const QString& text);

// The sets of every folder of the store, read once when the find bar opens and filtered as
// the user types. The usernames are wiped when the finder goes.
class SetFinder {
public:
    SetFinder() = default;
    SetFinder(const SetFinder&) = delete;
    SetFinder& operator=(const SetFinder&) = delete;
    SetFinder(SetFinder&&) = default;
    SetFinder& operator=(SetFinder&&) = default;
    ~SetFinder();

    // Reads the links files of the data root and every folder below it (folders in tree order,
    // sets in list order). Folders that cannot be read are left out and named in problems().
    static SetFinder load(const QString& dataRoot, ModCrypt& crypt, const QString& password);

    // Indices into sets() of those whose title, username or address contains `text`, in any
    // letter case and without regard to accents ("arzt" finds "Ärztekammer"); every set for
    // an empty text.
    std::vector<int> filter(const QString& text) const;

    const std::vector<FoundSet>& sets() const { return sets_; }
    const QStringList& problems() const { return problems_; }
    void clear();

private:
    std::vector<FoundSet> sets_;
    QStringList problems_;
};

} // namespace vqx
