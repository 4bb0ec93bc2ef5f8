/* See iconv.h. Each call converts its whole input, as the reader's calls
 * hand over one whole string at a time. */
#include "iconv.h"

#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <windows.h>

/* Code page numbers that the conversion tests by value; the handle from iconv_open carries one of
   these or another accepted page. */
enum { UTF16LE = 1200, UTF8 = 65001 };

/* Case-insensitive, so "utf-8" and "Utf8" both match. */
static int sameName(const char* a, const char* b) { return _stricmp(a, b) == 0; }

/* The code page of an encoding name; 0 when it has none. */
static unsigned codePageOf(const char* name) {
    if (sameName(name, "UTF-8") || sameName(name, "UTF8")) return UTF8;
    if (sameName(name, "UTF-16LE")) return UTF16LE;
    if (sameName(name, "ASCII") || sameName(name, "US-ASCII")) return 20127;
    if (sameName(name, "MacRoman") || sameName(name, "MACINTOSH")) return 10000;
    /* For example "cp1252" parses to 1252; it is kept only if digits run to the end and Windows
       accepts the page, while 65001 is taken without asking. */
    if (_strnicmp(name, "CP", 2) == 0 && name[2] >= '0' && name[2] <= '9') {
        char* end = NULL;
        const unsigned long page = strtoul(name + 2, &end, 10);
        if (*end == '\0' && page > 0 && page < 65536 && (page == UTF8 || IsValidCodePage((UINT)page)))
            return (unsigned)page;
    }
    return 0;
}

/* Only conversions into UTF-8 open; the handle is the source code page cast to a pointer, so
   nothing is allocated. */
iconv_t iconv_open(const char* tocode, const char* fromcode) {
    const unsigned from = codePageOf(fromcode);
    if (codePageOf(tocode) != UTF8 || from == 0) {
        errno = EINVAL;
        return (iconv_t)-1;
    }
    return (iconv_t)(uintptr_t)from;
}

/* Nothing to release, as the handle holds only a number. */
int iconv_close(iconv_t cd) {
    (void)cd;
    return 0;
}

/* Converts all input in one call by way of UTF-16 (source to wide, then wide to UTF-8), writing
   nothing unless the whole result fits. */
size_t iconv(iconv_t cd, char** inbuf, size_t* inbytesleft, char** outbuf, size_t* outbytesleft) {
    const unsigned from = (unsigned)(uintptr_t)cd;
    if (!inbuf || !*inbuf || *inbytesleft == 0) return 0; /* no shift state to reset */
    /* Keeps the byte count within the int the Windows calls take. */
    if (*inbytesleft > INT_MAX / 2) {
        errno = E2BIG;
        return (size_t)-1;
    }
    const int inLength = (int)*inbytesleft;
    wchar_t* wide = NULL;
    int wideLength;
    if (from == UTF16LE) {
        if (inLength % 2 != 0) {
            errno = EINVAL;
            return (size_t)-1;
        }
        wideLength = inLength / 2;
        wide = malloc((size_t)wideLength * sizeof(wchar_t));
        if (!wide) {
            errno = ENOMEM;
            return (size_t)-1;
        }
        /* On Windows wchar_t is two bytes, so UTF-16LE input is copied rather than decoded. */
        memcpy(wide, *inbuf, (size_t)inLength);
    } else {
        /* A first call without a buffer only measures; invalid bytes make it return 0. */
        wideLength = MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, *inbuf, inLength, NULL, 0);
        if (wideLength <= 0) {
            errno = EILSEQ;
            return (size_t)-1;
        }
        wide = malloc((size_t)wideLength * sizeof(wchar_t));
        if (!wide) {
            errno = ENOMEM;
            return (size_t)-1;
        }
        MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, *inbuf, inLength, wide, wideLength);
    }
    const int outLength = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, wideLength, NULL, 0, NULL, NULL);
    if (outLength <= 0) {
        free(wide);
        errno = EILSEQ;
        return (size_t)-1;
    }
    /* Size is checked before writing, so on E2BIG the buffers and counts stay unchanged. */
    if ((size_t)outLength > *outbytesleft) {
        free(wide);
        errno = E2BIG;
        return (size_t)-1;
    }
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, wideLength, *outbuf, outLength, NULL, NULL);
    free(wide);
    *inbuf += inLength;
    *inbytesleft = 0;
    *outbuf += outLength;
    *outbytesleft -= (size_t)outLength;
    return 0;
}
