#pragma once
// The base of every error a user can meet: message() is the exact sentence shown on screen.
#include <QString>
#include <exception>
#include <string>

namespace vl {

class AppError : public std::exception {
public:
    explicit AppError(QString message) : message_(std::move(message)), utf8_(message_.toStdString()) {}
    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    QString message_;
    std::string utf8_;
};

} // namespace vl
