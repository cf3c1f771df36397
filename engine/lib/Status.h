// Status and Result: how the engine's layers report expected failures.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace xb {

// What kind of failure a Status reports, so that a caller can tell failures apart without
// reading their text.
enum class StatusKind {
  kOk,
  kNotFound,         // a file, record, field, order or work area that is not there
  kCorrupt,          // a file whose bytes break its format (or do not match its table)
  kIo,               // the operating system refused or failed a file operation
  kInvalidArgument,  // a request the engine refuses as given (a bad name, expression, value,
                     // a write to a read-only table, a file that would be replaced, a limit)
  kBusy,             // a file or name another user or task holds
};

// The outcome of an operation that can fail for reasons outside the program (a file that is
// missing, short, corrupt, or a write the OS refused). An ok Status carries no text; a failed
// one a kind and a message for the user. Every Status returned must be looked at: one that is
// dropped on purpose is cast to void with the reason beside it.
class [[nodiscard]] Status {
 public:
  Status() = default;
  static Status Ok() { return Status(); }
  static Status NotFound(std::string message) {
    return Status(StatusKind::kNotFound, std::move(message));
  }
  static Status Corrupt(std::string message) {
    return Status(StatusKind::kCorrupt, std::move(message));
  }
  static Status IoError(std::string message) { return Status(StatusKind::kIo, std::move(message)); }
  static Status InvalidArgument(std::string message) {
    return Status(StatusKind::kInvalidArgument, std::move(message));
  }
  static Status Busy(std::string message) { return Status(StatusKind::kBusy, std::move(message)); }

  bool ok() const { return FKind == StatusKind::kOk; }
  explicit operator bool() const { return ok(); }
  StatusKind kind() const { return FKind; }
  const std::string& message() const { return FMessage; }

  // The same failure told with `message` (the cause's message with more context around it).
  // Precondition: not ok.
  Status WithMessage(std::string message) const { return Status(FKind, std::move(message)); }

 private:
  Status(StatusKind kind, std::string message) : FKind(kind), FMessage(std::move(message)) {}
  StatusKind FKind = StatusKind::kOk;
  std::string FMessage;
};

// A value or the Status that explains why there is none.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : FValue(std::move(value)) {}         // NOLINT: implicit by design
  Result(Status status) : FValue(std::move(status)) {}  // NOLINT: must be an error status

  bool ok() const { return std::holds_alternative<T>(FValue); }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<T>(FValue); }
  const T& value() const { return std::get<T>(FValue); }
  T& operator*() { return value(); }
  T* operator->() { return &value(); }
  Status status() const { return ok() ? Status::Ok() : std::get<Status>(FValue); }

 private:
  std::variant<T, Status> FValue;
};

}  // namespace xb
