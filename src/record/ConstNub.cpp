#include "record/ConstNub.h"
