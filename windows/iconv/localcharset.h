/* The encoding of the system's byte strings, as the .xls reader (FreeXL)
 * includes it; see iconv.h. */
#ifndef TQ60_WINDOWS_LOCALCHARSET_H
#define TQ60_WINDOWS_LOCALCHARSET_H

#ifdef __cplusplus
extern "C" {
#endif

/* "CPnnnn", the system's ANSI code page ("CP65001" under a UTF-8 manifest). */
const char* locale_charset(void);

#ifdef __cplusplus
}
#endif

#endif
