#pragma once

// Errors of the record codecs (ISO 2709 here, the XML record forms in the
// record model). Callers that write many records catch this per record,
// report it and go on with the next one.

#include "platform/MessageError.h"

#include <QString>

class ERecordCodecError : public EMessageError
{
public:
    using EMessageError::EMessageError;
};
