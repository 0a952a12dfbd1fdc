#pragma once

// Errors of the record codecs of TCustomNotice (ISO 2709 and XML record
// forms). Callers that write many records catch this per record, report it
// and go on with the next one.

#include "platform/MessageError.h"

#include <QString>

class ERecordCodecError : public EMessageError
{
public:
    using EMessageError::EMessageError;
};
