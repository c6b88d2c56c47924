#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace vqx {

// A value or the text of what went wrong; failures inside the core travel this way.
template <typename T> class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    static Result failure(QString error) {
        Result r;
        r.error_ = std::move(error);
        return r;
    }
    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return *value_; }
    T& value() & { return *value_; }
    T&& value() && { return std::move(*value_); }
    const T& operator*() const { return *value_; }
    const T* operator->() const { return &*value_; }
    const QString& error() const { return error_; }

private:
    Result() = default;
    std::optional<T> value_;
    QString error_;
};

// Success or the text of what went wrong.
class Status {
public:
    Status() = default;
    static Status failure(QString error) {
        Status s;
        s.failed_ = true;
        s.error_ = std::move(error);
        return s;
    }
    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const QString& error() const { return error_; }

private:
    bool failed_ = false;
    QString error_;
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
    Commit(const Status& s) : kind_(s ? Kind::Done : Kind::Unchanged), error_(s.error()) {}
    static Commit unfinished(QString error) {
        Commit c;
        c.kind_ = Kind::Unfinished;
        c.error_ = std::move(error);
        return c;
    }
    Kind kind() const { return kind_; }
    bool ok() const { return kind_ == Kind::Done; }
    bool unfinished() const { return kind_ == Kind::Unfinished; }
    explicit operator bool() const { return ok(); }
    const QString& error() const { return error_; }
    // For callers that treat every failure alike.
    operator Status() const { return ok() ? Status() : Status::failure(error_); }

private:
    Kind kind_ = Kind::Done;
    QString error_;
};

} // namespace vqx
