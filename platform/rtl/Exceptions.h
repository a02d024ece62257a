#pragma once
#include <exception>
#include <string>

// The system's exception family. Message carries the text shown to the user.
class Exception : public std::exception {
public:
    explicit Exception(std::string msg);
    virtual ~Exception();
    std::string Message;
    const char* what() const noexcept override;
};

// Silent exception: unwinds without a message to the user.
class EAbort : public Exception { public: using Exception::Exception; };
class EConvertError : public Exception { public: using Exception::Exception; };
class EDatabaseError : public Exception { public: using Exception::Exception; };
class EVariantError : public Exception { public: using Exception::Exception; };
class EListError : public Exception { public: using Exception::Exception; };
class EStringListError : public EListError { public: using EListError::EListError; };
class EStreamError : public Exception { public: using Exception::Exception; };
class EFOpenError : public EStreamError { public: using EStreamError::EStreamError; };
class EFCreateError : public EStreamError { public: using EStreamError::EStreamError; };
class EReadError : public EStreamError { public: using EStreamError::EStreamError; };
class EWriteError : public EStreamError { public: using EStreamError::EStreamError; };
class EInvalidOperation : public Exception { public: using Exception::Exception; };
class EMathError : public Exception { public: using Exception::Exception; };
class EInvalidArgument : public EMathError { public: using EMathError::EMathError; };
class EZeroDivide : public EMathError { public: using EMathError::EMathError; };
class EOverflow : public EMathError { public: using EMathError::EMathError; };
class EInvalidOp : public EMathError { public: using EMathError::EMathError; };
class EIntError : public Exception { public: using Exception::Exception; };
class EIntOverflow : public EIntError { public: using EIntError::EIntError; };
// Integer division by zero ("Division by zero").
class EDivByZero : public EIntError { public: using EIntError::EIntError; };
// An index or value out of its range ("Range check error" or the caller's own text).
class ERangeError : public EIntError { public: using EIntError::EIntError; };

class EInOutError : public Exception {
public:
    EInOutError(std::string msg, int errorCode = 0);
    int ErrorCode;
};

class EOSError : public Exception {
public:
    EOSError(std::string msg, int errorCode = 0);
    int ErrorCode;
};

// Throws EAbort("Operation aborted").
[[noreturn]] void Abort();
