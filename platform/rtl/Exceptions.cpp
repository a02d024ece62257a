/*
 * Stores each exception's text in Message, which what() exposes without copying, so the returned
 * pointer lasts only while that exception lives and Message stays unchanged.
 */
#include "platform/rtl/Exceptions.h"

#include <utility>

Exception::Exception(std::string msg) : Message(std::move(msg)) {}
Exception::~Exception() = default;
const char* Exception::what() const noexcept { return Message.c_str(); }

EInOutError::EInOutError(std::string msg, int errorCode)
    : Exception(std::move(msg)), ErrorCode(errorCode) {}

EOSError::EOSError(std::string msg, int errorCode)
    : Exception(std::move(msg)), ErrorCode(errorCode) {}

void Abort() { throw EAbort("Operation aborted"); }
