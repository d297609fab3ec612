// The Windows API for the window's files. <windows.h> defines LoadString as LoadStringW, which
// would rename the string table's LoadString wherever both are seen: the macro goes here.
#pragma once

#include <windows.h>
// windows.h first: the common controls' header needs its types.
#include <commctrl.h>

#ifdef LoadString
#undef LoadString
#endif
