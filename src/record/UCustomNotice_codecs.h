#pragma once

// Errors of the record codecs of TCustomNotice (ISO 2709 and XML record
// forms): ERecordCodecError, thrown by the ISO 2709 codec below the record
// model too.

#include "iso2709/CodecError.h"
