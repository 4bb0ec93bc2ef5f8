/* The character set conversion that the .xls reader (FreeXL) asks for, on the
 * system's own code pages: to UTF-8 from UTF-16LE, ASCII, MacRoman and the
 * Windows and DOS code pages named "CPnnnn". Debian 12 has no iconv for
 * mingw-w64; scripts/setup-windows.sh builds this one into the prefix. */
#ifndef TQ60_WINDOWS_ICONV_H
#define TQ60_WINDOWS_ICONV_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* iconv_t;

iconv_t iconv_open(const char* tocode, const char* fromcode);
size_t iconv(iconv_t cd, char** inbuf, size_t* inbytesleft, char** outbuf, size_t* outbytesleft);
int iconv_close(iconv_t cd);

#ifdef __cplusplus
}
#endif

#endif
