// vellumark-cli export of 10,000 sets from a store in the strong form, against keepassxc-cli's
// export of a database holding the same entries, made with that program's default key
// derivation. Both are whole processes given the password on standard input, run alternately
// so both see the same machine load; each includes its own key derivation. Counters: the time
// ratio (goal: below 1) and the time of each. keepassxc-cli comes from Debian's keepassxc
// package; without it the benchmark says so and skips.

#include "ProcessRun.h"

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using vqx::bench::Run;
using vqx::bench::runProcess;

const std::string kPassword = "bench password";
constexpr int kSets = 10000;

// Returns true only if the file opens for writing, every byte is written and the flush succeeds,
// so a short write counts as a failure.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

// Escapes only the three characters that matter in element text, so "a&b" becomes "a&amp;b";
// quotes are left as they are because values never go into attributes.
std::string xmlEscaped(const std::string& s) {
    std::string out;
    for (const char c : s) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

struct Entry {
    std::string title, url, user, password;
};
// Deterministic in i, so the CSV and the XML built from the same loop hold identical sets; for i =
// 3 the URL ends in "return=21". None of the generated fields contains a comma, which lets the CSV
// go unquoted.
Entry entry(int i) {
    return {"Example site number " + std::to_string(i) + " - Sign in",
            "https://www.example-" + std::to_string(i) +
                ".com/account/login?return=" + std::to_string(i * 7),
            "user." + std::to_string(i) + "@example.org", "Pw-" + std::to_string(i) + "-secret"};
}

// The same entries as a browser's CSV export (imported by vellumark-cli) and as a KeePass XML
// file (imported by keepassxc-cli).
QByteArray csvOfEntries() {
    std::string csv = "name,url,username,password\n";
    for (int i = 0; i < kSets; ++i) {
        const Entry e = entry(i);
        csv += e.title + "," + e.url + "," + e.user + "," + e.password + "\n";
    }
    return QByteArray::fromStdString(csv);
}
QByteArray xmlOfEntries() {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
                      "<KeePassFile><Meta><Generator>bench</Generator></Meta><Root><Group>"
                      "<UUID>AAAAAAAAAAAAAAAAAAAAAA==</UUID><Name>Root</Name>";
    const auto field = [](const char* key, const std::string& value) {
        return std::string("<String><Key>") + key + "</Key><Value>" + xmlEscaped(value) +
               "</Value></String>";
    };
    for (int i = 0; i < kSets; ++i) {
        const Entry e = entry(i);
        // Sixteen zero bytes with i + 1 written big-endian into the last four, giving each entry
        // its own UUID; for i = 255 byte 14 is 0x01 and byte 15 is 0x00.
        QByteArray id(16, '\0');
        for (int b = 0; b < 4; ++b)
            id[15 - b] = char(((i + 1) >> (8 * b)) & 0xff);
        xml += "<Entry><UUID>" + id.toBase64().toStdString() + "</UUID>" + field("Title", e.title) +
               field("URL", e.url) + field("UserName", e.user) + field("Password", e.password) +
               "</Entry>";
    }
    xml += "</Group></Root></KeePassFile>\n";
    return QByteArray::fromStdString(xml);
}

// Built once and reused across iterations; an empty error means both stores are ready, and any
// failure leaves its reason in error and stops the setup there.
struct Stores {
    QTemporaryDir dir;
    std::string keepassxc;
    std::string error;
    std::string dataDir() const { return dir.filePath(QStringLiteral("app")).toStdString(); }
    std::string kdbx() const { return dir.filePath(QStringLiteral("bench.kdbx")).toStdString(); }

    Stores() {
        // findExecutable returns an empty path when the program is not on PATH, which the next
        // check turns into the skip message.
        keepassxc = QStandardPaths::findExecutable(QStringLiteral("keepassxc-cli")).toStdString();
        if (keepassxc.empty()) {
            error = "keepassxc-cli not found (Debian package keepassxc)";
            return;
        }
        const QString csv = dir.filePath(QStringLiteral("sets.csv"));
        const QString xml = dir.filePath(QStringLiteral("sets.xml"));
        if (!writeFile(csv, csvOfEntries()) || !writeFile(xml, xmlOfEntries())) {
            error = "cannot write the entries";
            return;
        }
        // Init and the keepassxc-cli import are given the password twice, while the vellumark-cli
        // import and the exports get it once.
        const std::string twice = kPassword + "\n" + kPassword + "\n";
        const std::string cli = VQX_CLI_PATH;
        // Init must succeed before the import, because the import writes into the store that init
        // creates.
        if (!runProcess({cli, "--data-dir", dataDir(), "--password-stdin", "init"}, twice).ok ||
            !runProcess(
                 {cli, "--data-dir", dataDir(), "--password-stdin", "import", csv.toStdString()},
                 kPassword + "\n")
                 .ok) {
            error = "vellumark-cli could not make the strong store";
            return;
        }
        // No decryption time given: keepassxc-cli's default key derivation.
        if (!runProcess({keepassxc, "import", "-q", "-p", xml.toStdString(), kdbx()}, twice).ok)
            error = "keepassxc-cli could not make its database";
    }
};

void BM_StrongExportAgainstKeepassxc(benchmark::State& state) {
    // Static, so the temporary directory and both stores are made on the first call only and then
    // shared by every run.
    static Stores stores;
    if (!stores.error.empty()) {
        state.SkipWithError(stores.error.c_str());
        for (auto _ : state) {
        }
        return;
    }
    const std::vector<std::string> ours = {VQX_CLI_PATH,       "--data-dir", stores.dataDir(),
                                           "--password-stdin", "export",     "--format",
                                           "keepassxc"};
    const std::vector<std::string> theirs = {stores.keepassxc, "export", "-q", stores.kdbx()};
    const std::string password = kPassword + "\n";
    double ourTime = 0, theirTime = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        // Here first means our export, whatever position it takes; because oursFirst flips,
        // iteration 1 runs ours then theirs and iteration 2 runs theirs then ours.
        for (const bool first : {oursFirst, !oursFirst}) {
            const Run r = runProcess(first ? ours : theirs, password);
            if (!r.ok)
                state.SkipWithError(first ? "the strong export failed" : "keepassxc-cli failed");
            (first ? ourTime : theirTime) += r.seconds;
        }
        oursFirst = !oursFirst;
    }
    // The ratio is taken over the totals. For example, 5 iterations with 2.0 s ours and 2.5 s
    // theirs give 0.8, with per-run counters of 400 ms and 500 ms.
    state.counters["ratio"] = ourTime / theirTime;
    state.counters["strong_export_ms"] = 1000 * ourTime / double(state.iterations());
    state.counters["keepassxc_export_ms"] = 1000 * theirTime / double(state.iterations());
}
// Real time is used because the work happens in child processes, whose CPU time this process does
// not see.
BENCHMARK(BM_StrongExportAgainstKeepassxc)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
