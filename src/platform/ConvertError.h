#pragma once

#include "platform/MessageError.h"

#include <QString>

// The one "conversion error" of the original's runtime: a text that should
// have been a number was not. Thrown where the error reaches a caller that
// catches it; it never crosses a thread, a Qt slot or a C callback.
class EConvertError : public EMessageError
{
public:
    using EMessageError::EMessageError;
};
