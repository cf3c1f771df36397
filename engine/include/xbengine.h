/* xbengine.h: the C interface of libxbengine, the project's xBase engine.
 *
 * Rules that hold for every entry:
 * - Every entry acts on the work area last chosen with xb_Select (or opened with xb_UseEx).
 * - Texts are NUL-terminated byte strings, stored and returned unchanged (no code page).
 * - Booleans: a boolean result is -1 for true and 0 for false; a boolean argument is true
 *   when non-zero.
 * - A returned `const char*` points into storage owned by the engine. It stays valid until the
 *   next call of an entry on the same thread that returns text; copy it to keep it.
 * - A returned `char*` (xb_GetMemo) is owned by the caller and released with xb_MemDealloc;
 *   an empty memo gives NULL.
 * - Entries that act (moves, writes, xb_Commit, xb_Close, xb_AppendFrom, ...) give -1 on
 *   success and 0 on failure. xb_GetRecord gives the record length copied, xb_GetBlob the
 *   bytes copied, xb_PutBlob the bytes stored. xb_Select gives the area current before.
 *   Setting entries (xb_SetExact, xb_SetEpoch, xb_ErrorLevel, ...) give the previous value.
 * - No entry throws, aborts or crashes on a bad work area, a closed area, a null pointer or a
 *   bad argument: it returns its neutral result (0, 0.0, "" or NULL) and records the reason,
 *   which xb_ErrorText gives in words.
 *
 * The list of entries exists once, as XB_ENTRIES below: the library defines each entry from it
 * and the binding resolves each one by it. Each row is
 *   X(result type, name, (parameters), neutral result)
 */
#ifndef XBENGINE_H
#define XBENGINE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(XBENGINE_BUILD)
#define XB_API __attribute__((visibility("default")))
#else
#define XB_API
#endif

/* Open modes of xb_UseEx. */
#define XB_OPEN_SHARED 0
#define XB_OPEN_READONLY 1
#define XB_OPEN_EXCLUSIVE 2
/* Driver code of xb_UseEx: DBF tables with FoxPro compound CDX indexes and FPT memos. */
#define XB_DRIVER_CDX 2
/* Commit levels of xb_UseEx: clNone may defer, clNormal hands each commit to the OS (safe
 * against a crash of the process), clFull syncs to disk at every commit.
 * After a power failure or a crash of the OS:
 * - clFull: the table, its memo file and its index open; the table and memo file pass
 *   xb_CheckTable; the table holds what it held after the last commit that returned success,
 *   or after the one under way. Between commits each write of a record already in the file
 *   (each xb_Replace, xb_PutRecord, xb_Delete of it) is a change of its own and may be found
 *   alone; a record that crosses a 512-byte sector boundary and was being rewritten may be
 *   found half rewritten. An index this engine wrote that a change was under way in is
 *   rebuilt by the next writable open (a read-only open lists its tags as unusable until
 *   then); an index another program wrote is never rebuilt unasked: its tags that no longer
 *   match are unusable until xb_Reindex.
 * - clNormal and clNone: the table, its memo file and its index still open (the open takes
 *   the complete records there are and rebuilds, as above, an index that does not match the
 *   table), but any change since the OS last wrote its cache back may be lost, in part and in
 *   any order: records, memos, the record count. xb_CheckTable tells what was damaged. */
#define XB_COMMIT_NONE 0
#define XB_COMMIT_NORMAL 1
#define XB_COMMIT_FULL 2
/* Result of xb_EvalTest: the type of a valid expression. */
#define XB_EXPR_INVALID 0
#define XB_EXPR_CHARACTER 1
#define XB_EXPR_NUMERIC 2
#define XB_EXPR_LOGICAL 3
#define XB_EXPR_DATE 4
/* Value type of xb_Replace: text stored into a memo field. Any other type stores the text as
 * the field's value: C cut or padded with blanks to the field's width; N and F a number (C
 * notation, blank for an empty field) right-aligned with the field's decimals, rounded half
 * away from zero; D YYYYMMDD or blank; L T, F, Y, N (any case), ? or blank. Text that is not a
 * value of the field's type, or a number that does not fit, is refused (result 0) and
 * xb_ErrorText names the field, e.g. "Value 12345678.9 does not fit field AMT N(10,2)". */
#define XB_REPLACE_MEMO 3072
/* The binary field types of the later table versions take text too: I a whole number in 32
 * bits; Y a number, rounded half away from zero to 4 decimals on its digits; B any finite
 * number; T YYYYMMDDhhmmss, "YYYYMMDD hh:mm:ss", YYYYMMDD or blank (the empty datetime); V the
 * text cut to the field's width (its length is kept); Q hexadecimal digits, two a byte, at most
 * the field's width of bytes. Blank text stores 0 in I, Y and B. Storing a value into a
 * nullable field makes it not null. xb_GetString and xb_GetTrimString give these fields as
 * text, never their raw bytes: I "-12", Y "12.3400", B with the field's decimals (its shortest
 * exact text without), T YYYYMMDDhhmmss ("" when empty), V its value, Q its bytes in upper-case
 * hexadecimal, a 4-byte memo reference its block number; a null field gives "" (and 0 from
 * xb_GetInteger and xb_GetDouble). xb_GetDateString of a T field gives its date. */
/* Value type of xb_Replace: the field takes the null value (its bytes are blanked); `value`
 * is not read. Refused for a field that is not nullable ("field NAME cannot hold the null
 * value"). */
#define XB_REPLACE_NULL 3073
/* Bits of xb_FieldFlags, as the field's descriptor holds them. */
#define XB_FIELD_NULLABLE 0x02 /* may hold the null value */
#define XB_FIELD_BINARY 0x04   /* bytes without code-page meaning (binary types, such C fields) */
#define XB_FIELD_AUTOINC 0x08  /* an auto-increment field (below) */
/* An auto-increment field: each appended record (xb_AppendBlank, xb_AppendFrom, whatever its
 * cell holds) takes the next value, which then advances by the step; the new next value
 * reaches the table's header with the record count at the commit, and pack and zap keep it.
 * Appends that are dropped give their values back. */
/* Source type of xb_AppendFrom: comma-delimited text. */
#define XB_SOURCE_DELIMITED 21
/* Relative positions of xb_OrderPosGet and xb_OrderPosSet, in the controlling order (record
 * order without one): the k-th of n records stands at k/n, so the first at 1/n and the last (and
 * the end of file) at 1.0. Trunc(position * n) gives k back, and xb_OrderPosSet(k / n) goes to
 * the k-th record; a position is rounded up to the next record, 0 and below give the first. */
/* Kinds of the problems of xb_AppendFrom (xb_AppendProblemKind). */
#define XB_APPEND_NOT_A_VALUE 1 /* not a number (date, logical) of its field: left blank */
#define XB_APPEND_TOO_WIDE 2    /* a number too wide for its field: left blank */
#define XB_APPEND_CUT 3         /* a text cut to its field's width */
#define XB_APPEND_EXTRA_CELLS 4 /* non-blank cells past the last field, not stored */
/* How many problems of one xb_AppendFrom are kept for xb_AppendProblemLine and the like. */
#define XB_APPEND_PROBLEMS_KEPT 1000
/* Codes of xb_SysProp. */
#define XB_PROP_DELETED_HIDDEN 1006 /* (1006, 0): non-zero while deleted records are hidden */
#define XB_PROP_EXACT_GET 1002      /* (1002, 0): the exact-match switch, non-zero = on */
#define XB_PROP_EXACT_SET 1003      /* (1003, v): sets the exact-match switch, 1 on, 0 off */
#define XB_PROP_OPTBUF_GET 1008     /* (1008, 0): the optimistic-buffer switch */
#define XB_PROP_OPTBUF_SET 1009     /* (1009, v): sets the optimistic-buffer switch */
#define XB_PROP_ORDER_COUNT 3000    /* (3000, 0): number of orders of the work area */
#define XB_PROP_DESCENDING 3002     /* (3002, 0): non-zero when the controlling order descends */

/* clang-format off */
#define XB_ENTRIES(X)                                                                             \
  /* Work areas and settings */                                                                   \
  X(int32_t, xb_UseEx, (const char* path, const char* alias, int32_t openMode, int32_t driver,    \
                        int32_t commitLevel), 0)                                                  \
  X(int32_t, xb_Select, (int32_t area), 0)                                                        \
  X(int32_t, xb_WorkArea, (const char* alias), 0)                                                 \
  X(const char*, xb_Alias, (int32_t area), "")                                                    \
  X(int32_t, xb_Close, (void), 0)                                                                 \
  X(int32_t, xb_Commit, (void), 0)                                                                \
  X(int32_t, xb_ErrorLevel, (int32_t level), 0)                                                   \
  X(const char*, xb_Version, (void), "")                                                          \
  X(int32_t, xb_SysProp, (int32_t code, int32_t value), 0)                                        \
  X(int32_t, xb_SetStringType, (int32_t type), 0)                                                 \
  X(int32_t, xb_SetTranslate, (int32_t on), 0)                                                    \
  X(int32_t, xb_SetTurboRead, (int32_t on), 0)                                                    \
  X(int32_t, xb_SetPassword, (const char* password), 0)                                           \
  X(int32_t, xb_IsEncrypted, (int32_t area), 0)                                                   \
  X(int32_t, xb_SetExact, (int32_t on), 0)                                                        \
  X(int32_t, xb_SetSoftSeek, (int32_t on), 0)                                                     \
  X(int32_t, xb_SetDeleted, (int32_t hide), 0)                                                    \
  X(int32_t, xb_SetEpoch, (int32_t year), 0)                                                      \
  X(int32_t, xb_SetCentury, (int32_t on), 0)                                                      \
  X(int32_t, xb_SetDateFormat, (int32_t code), 0)                                                 \
  X(int32_t, xb_SetMemoBlockSize, (int32_t size), 0)                                              \
  X(int32_t, xb_SetLockTimeout, (int32_t seconds), 0)                                             \
  X(const char*, xb_ErrorText, (void), "")                                                        \
  /* Creates a new table (and its FPT when a field is of type M) and closes it again. fields   \
   * is "NAME,TYPE,WIDTH,DECIMALS" per field, fields separated by ";". Refuses to replace an    \
   * existing file. Types C N F D L M make a table of the older versions; any of I (4), Y (8,  \
   * 4 decimals), B (8), T (8), V and Q (1 to 254), or a fifth item NULL (the field is         \
   * nullable: "NOTE,C,20,0,NULL"), make one of the later versions (0x30, 0x32 with V or Q),   \
   * whose M fields hold 4-byte block numbers. Beyond the entries of the original library. */ \
  X(int32_t, xb_CreateTable, (const char* path, const char* fields), 0)                           \
  /* Looks up the file `path` names as the engine does for every file it opens or creates:   \
   * the exact name, else the one name in its directory that differs from it only in the case \
   * of the letters a to z. 1 when found, its path (the directory as given) copied to `found`  \
   * when that holds `size` bytes; 0 when there is none; 2 when two or more names differ only  \
   * in case (xb_ErrorText names two). 0 also for a bad argument or a `found` too small.       \
   * Beyond the entries of the original library. */                                           \
  X(int32_t, xb_FindFile, (const char* path, char* found, int32_t size), 0)                      \
  /* Structure */                                                                                 \
  X(int32_t, xb_FieldCount, (void), 0)                                                            \
  X(const char*, xb_FieldName, (int32_t index), "")                                               \
  X(const char*, xb_FieldType, (const char* field), "")                                           \
  X(int32_t, xb_FieldWidth, (const char* field), 0)                                               \
  X(int32_t, xb_FieldDecimals, (const char* field), 0)                                            \
  X(int32_t, xb_FieldOffset, (const char* field), 0)                                              \
  X(int32_t, xb_RecSize, (void), 0)                                                               \
  /* The field's XB_FIELD_... bits (0 in the tables of the older versions). An auto-increment  \
   * field's next value (the stored 32 bits: the value an append gives next, this session's    \
   * appends counted) and its step; 0 for other fields. Beyond the entries of the original      \
   * library. */                                                                                \
  X(int32_t, xb_FieldFlags, (const char* field), 0)                                               \
  X(int32_t, xb_FieldAutoNext, (const char* field), 0)                                            \
  X(int32_t, xb_FieldAutoStep, (const char* field), 0)                                            \
  /* Records */                                                                                   \
  X(int32_t, xb_GoTop, (void), 0)                                                                 \
  X(int32_t, xb_GoBottom, (void), 0)                                                              \
  X(int32_t, xb_Skip, (int32_t count), 0)                                                         \
  X(int32_t, xb_Go, (int32_t recno), 0)                                                           \
  X(int32_t, xb_RecNo, (void), 0)                                                                 \
  X(int32_t, xb_RecCount, (void), 0)                                                              \
  X(int32_t, xb_Count, (void), 0)                                                                 \
  X(int32_t, xb_Eof, (void), 0)                                                                   \
  X(int32_t, xb_Bof, (void), 0)                                                                   \
  X(int32_t, xb_GetRecord, (char* buffer), 0)                                                     \
  X(int32_t, xb_PutRecord, (const char* buffer), 0)                                               \
  X(const char*, xb_GetString, (const char* field), "")                                           \
  X(const char*, xb_GetTrimString, (const char* field), "")                                       \
  X(int32_t, xb_GetInteger, (const char* field), 0)                                               \
  X(double, xb_GetDouble, (const char* field), 0.0)                                               \
  X(const char*, xb_GetDateString, (const char* field), "")                                       \
  X(int32_t, xb_Replace, (const char* field, int32_t type, const char* value), 0)                 \
  /* Whether the field holds the null value in the current record (boolean). Beyond the       \
   * entries of the original library. */                                                      \
  X(int32_t, xb_IsNull, (const char* field), 0)                                                   \
  X(int32_t, xb_AppendBlank, (void), 0)                                                           \
  X(int32_t, xb_Delete, (void), 0)                                                                \
  X(int32_t, xb_Recall, (void), 0)                                                                \
  X(int32_t, xb_Deleted, (void), 0)                                                               \
  X(int32_t, xb_Pack, (void), 0)                                                                  \
  X(int32_t, xb_Zap, (void), 0)                                                                   \
  X(int32_t, xb_Rlock, (int32_t recno), 0)                                                        \
  X(int32_t, xb_Unlock, (int32_t recno), 0)                                                       \
  /* Memo and blob */                                                                             \
  X(char*, xb_GetMemo, (const char* field, int32_t lineWidth), NULL)                              \
  X(int32_t, xb_GetBlob, (const char* field, char* buffer), 0)                                    \
  X(int32_t, xb_GetBlobLength, (const char* field), 0)                                            \
  X(int32_t, xb_PutBlob, (const char* field, const char* data, int32_t length), 0)                \
  X(int32_t, xb_MemDealloc, (void* memory), 0)                                                    \
  /* Expressions and queries */                                                                   \
  X(int32_t, xb_EvalTest, (const char* expression), 0)                                            \
  X(const char*, xb_EvalString, (const char* expression), "")                                     \
  X(double, xb_EvalNumeric, (const char* expression), 0.0)                                        \
  X(int32_t, xb_EvalLogical, (const char* expression), 0)                                         \
  X(int32_t, xb_Query, (const char* condition), 0)                                                \
  X(int32_t, xb_QueryTest, (const char* condition), 0)                                            \
  X(int32_t, xb_QueryRecCount, (void), 0)                                                         \
  X(const char*, xb_DBFilter, (void), "")                                                         \
  /* Appends the records of a comma-separated file (sourceType XB_SOURCE_DELIMITED): one      \
   * record a line, a quoted value may hold line ends, empty lines are skipped; a cell that   \
   * cannot be read leaves its field blank. 0 when the file cannot be read to its end (nothing \
   * is then appended) or the condition is not a valid logical expression. */                  \
  X(int32_t, xb_AppendFrom, (const char* file, int32_t sourceType, const char* condition), 0)     \
  /* What the last xb_AppendFrom of this thread (whichever work area it was on) could not store \
   * as it stood: xb_AppendProblemCount gives how many cells (0 after a failed append); the    \
   * first XB_APPEND_PROBLEMS_KEPT are kept, each by its index from 1: the line of the file its \
   * record starts on (from 1), the record it went into, its kind (XB_APPEND_...), the field's \
   * name ("" for XB_APPEND_EXTRA_CELLS) and the cell's text as read, quotes removed. Beyond   \
   * the entries of the original library. */                                                  \
  X(int32_t, xb_AppendProblemCount, (void), 0)                                                    \
  X(int32_t, xb_AppendProblemLine, (int32_t index), 0)                                            \
  X(int32_t, xb_AppendProblemRecNo, (int32_t index), 0)                                           \
  X(int32_t, xb_AppendProblemKind, (int32_t index), 0)                                            \
  X(const char*, xb_AppendProblemField, (int32_t index), "")                                      \
  X(const char*, xb_AppendProblemText, (int32_t index), "")                                       \
  /* Indexes and orders */                                                                        \
  X(int32_t, xb_IndexTag, (const char* file, const char* tag, const char* expression,             \
                           int32_t option, int32_t descending, const char* condition), 0)         \
  X(int32_t, xb_TagArea, (const char* tag), 0)                                                    \
  X(int32_t, xb_SetOrder, (int32_t order), 0)                                                     \
  X(int32_t, xb_IndexOrd, (void), 0)                                                              \
  X(const char*, xb_TagName, (int32_t order), "")                                                 \
  X(const char*, xb_IndexName, (int32_t order), "")                                               \
  X(const char*, xb_IndexKey, (void), "")                                                         \
  X(const char*, xb_IndexKeyField, (void), "")                                                    \
  X(int32_t, xb_IndexType, (void), 0)                                                             \
  X(const char*, xb_IndexCondition, (void), "")                                                   \
  X(int32_t, xb_IndexOpen, (const char* file), 0)                                                 \
  X(int32_t, xb_CloseIndexes, (void), 0)                                                          \
  X(int32_t, xb_Reindex, (void), 0)                                                               \
  X(int32_t, xb_Seek, (const char* key), 0)                                                       \
  X(int32_t, xb_Found, (void), 0)                                                                 \
  X(int32_t, xb_SetScope, (const char* low, const char* high), 0)                                 \
  X(const char*, xb_GetScope, (int32_t which), "")                                                \
  X(double, xb_OrderPosGet, (void), 0.0)                                                          \
  X(int32_t, xb_OrderPosSet, (double position), 0)                                               \
  /* Tags of the area's index files that are not orders: the engine cannot use them (an       \
   * expression naming a field or function it does not know, a key it cannot form) or their  \
   * entries do not match the records (a file another program wrote, or any file opened     \
   * read-only, is never rebuilt unasked: xb_Reindex rebuilds it). They are not counted or   \
   * numbered as orders, and while there is one every write to the table is refused with    \
   * a message naming the tag. xb_UnusableTagCount gives how many; xb_UnusableTagName and    \
   * xb_UnusableTagReason give tag `index` (from 1, in file order) and why, in words.        \
   * Beyond the entries of the original library. */                                          \
  X(int32_t, xb_UnusableTagCount, (void), 0)                                                      \
  X(const char*, xb_UnusableTagName, (int32_t index), "")                                         \
  X(const char*, xb_UnusableTagReason, (int32_t index), "")                                       \
  /* Integrity check */                                                                           \
  /* Checks the table at `path` with its memo and production index files, reading them only    \
   * (no lock, no write): the number of problems found, 0 for a sound table; -1 when a file   \
   * cannot be read at all (xb_ErrorText says why). xb_CheckProblem gives problem `index`     \
   * (from 1) of this thread's last check as one line, "<file>: byte <offset>: <what>".       \
   * Beyond the entries of the original library. */                                           \
  X(int32_t, xb_CheckTable, (const char* path), -1)                                               \
  X(const char*, xb_CheckProblem, (int32_t index), "")                                          \
  /* The notes of this thread's last check: what it could not check, which is no damage (a   \
   * tag whose expressions the engine cannot use is not compared with the records). They    \
   * follow the problems: xb_CheckProblem(problems + k) gives note k, k from 1. Beyond the  \
   * entries of the original library. */                                                     \
  X(int32_t, xb_CheckNoteCount, (void), 0)
/* clang-format on */

#define XB_DECLARE_ENTRY(ret, name, params, neutral) XB_API ret name params;
XB_ENTRIES(XB_DECLARE_ENTRY)
#undef XB_DECLARE_ENTRY

#ifdef __cplusplus
}
#endif

#endif /* XBENGINE_H */
