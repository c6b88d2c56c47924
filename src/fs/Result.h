#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace vqx {

// What kind of failure an error is, so a window can choose what to tell the user from the kind
// while the text says exactly what failed. Io is any failure not told apart.
enum class ErrorKind {
    Io,       // a file call failed (not for want of room)
    NoSpace,  // the disk or the user's quota is full
    Damaged,  // a file does not read as laid out
    WrongKey, // sets written under another window password
    Busy,     // an earlier change of the store must be finished first
};

// The kind of a failed system call's errno.
ErrorKind errorKindOf(int errnum);

// A value or the text of what went wrong; failures inside the core travel this way.
template <typename T> class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}
    static Result failure(QString error, ErrorKind kind = ErrorKind::Io) {
        Result r;
        r.error_ = std::move(error);
        r.kind_ = kind;
        return r;
    }
    // The failure of another result or status, its kind kept.
    template <typename Failed> static Result failure(const Failed& failed) {
        return failure(failed.error(), failed.kind());
    }
    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return *value_; }
    T& value() & { return *value_; }
    T&& value() && { return std::move(*value_); }
    const T& operator*() const { return *value_; }
    const T* operator->() const { return &*value_; }
    const QString& error() const { return error_; }
    ErrorKind kind() const { return kind_; }

private:
    Result() = default;
    std::optional<T> value_;
    QString error_;
    ErrorKind kind_ = ErrorKind::Io;
};

// Success or the text of what went wrong.
class [[nodiscard]] Status {
public:
    Status() = default;
    static Status failure(QString error, ErrorKind kind = ErrorKind::Io) {
        Status s;
        s.failed_ = true;
        s.error_ = std::move(error);
        s.kind_ = kind;
        return s;
    }
    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const QString& error() const { return error_; }
    ErrorKind kind() const { return kind_; }

private:
    bool failed_ = false;
    QString error_;
    ErrorKind kind_ = ErrorKind::Io;
};

// What a change of the store came to, for the caller to branch on: done; nothing changed (a
// failure before the change was decided, the files are as they were); or decided but not
// finished (its journal says the change is to be completed, so nothing else may write the store
// until it has been: the next write, or the next start, completes it first).
class [[nodiscard]] Commit {
public:
    enum class Kind { Done, Unchanged, Unfinished };
    Commit() = default;
    // A failure before the change was decided.
    Commit(const Status& s)
        : kind_(s ? Kind::Done : Kind::Unchanged), error_(s.error()), errorKind_(s.kind()) {}
    static Commit unfinished(QString error, ErrorKind errorKind = ErrorKind::Io) {
        Commit c;
        c.kind_ = Kind::Unfinished;
        c.error_ = std::move(error);
        c.errorKind_ = errorKind;
        return c;
    }
    Kind kind() const { return kind_; }
    bool ok() const { return kind_ == Kind::Done; }
    bool unfinished() const { return kind_ == Kind::Unfinished; }
    explicit operator bool() const { return ok(); }
    const QString& error() const { return error_; }
    // What kind of failure it was, when it was one.
    ErrorKind errorKind() const { return errorKind_; }
    // For callers that treat every failure alike.
    operator Status() const { return ok() ? Status() : Status::failure(error_, errorKind_); }

private:
    Kind kind_ = Kind::Done;
    QString error_;
    ErrorKind errorKind_ = ErrorKind::Io;
};

// The cause a failure of this kind names to the user, in the window and from the command-line
// tool alike; empty for a plain I/O error, whose text says it all.
inline QString failureCause(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::NoSpace:
        return QStringLiteral("The Disk Is Full: Free Some Space And Try Again.");
    case ErrorKind::Damaged:
        return QStringLiteral("A File Of The Store Is Damaged.");
    case ErrorKind::WrongKey:
        return QStringLiteral("It Was Written Under Another Window Password.");
    case ErrorKind::Busy:
        return QStringLiteral("An Earlier Change Of Your Files Is Not Finished Yet.");
    case ErrorKind::Io:
        break;
    }
    return {};
}

} // namespace vqx
