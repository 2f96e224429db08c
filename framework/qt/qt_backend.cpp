#include "framework/qt/qt_backend.h"
