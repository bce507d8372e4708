// The Extensible Storage Engine (Jet) API as the client uses it: the types, structures, constants
// and functions of the documented Windows interface, with the documented layouts and values, so
// that the same code runs against the system's ESENT.DLL on Windows and against the project's own
// esent.dll under Wine. Functions use the ANSI forms under their plain exported names.
#ifndef CORV_PLATFORM_ESENT_H
#define CORV_PLATFORM_ESENT_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

// Every function uses __stdcall to match the DLL's exports; on x64 the keyword is accepted and has
// no effect.
#define JET_API __stdcall

// Every function returns a JET_ERR. Code that tests only for negative values treats warnings such
// as JET_wrnColumnNull as success.
typedef long JET_ERR;
// Handles are pointer-sized: 32 bits on x86 and 64 on x64. Database ids, column ids, grbits and
// column types stay 32-bit unsigned long on both.
typedef ULONG_PTR JET_API_PTR;
typedef JET_API_PTR JET_INSTANCE;
typedef JET_API_PTR JET_SESID;
typedef JET_API_PTR JET_TABLEID;
typedef unsigned long JET_DBID;
typedef unsigned long JET_COLUMNID;
typedef unsigned long JET_GRBIT;
typedef unsigned long JET_COLTYP;

// The nil handles have every bit set rather than being zero, so on x64 JET_instanceNil is
// 0xFFFFFFFFFFFFFFFF. A test for nil must compare with these values, not with 0.
#define JET_instanceNil (~(JET_INSTANCE)0)
#define JET_sesidNil (~(JET_SESID)0)
#define JET_tableidNil (~(JET_TABLEID)0)
#define JET_dbidNil ((JET_DBID)0xFFFFFFFF)

#define JET_cbNameMost 64
#define JET_cbKeyMost 255

// JetGetColumnInfo fills this at level JET_ColInfo. cbMax then gives the longest value the column
// holds, and cp gives the code page of a text column.
typedef struct tag_JET_COLUMNDEF {
  unsigned long cbStruct;
  JET_COLUMNID columnid;
  JET_COLTYP coltyp;
  unsigned short wCountry;
  unsigned short langid;
  unsigned short cp;
  unsigned short wCollate;
  unsigned long cbMax;
  JET_GRBIT grbit;
} JET_COLUMNDEF;

// There is one entry per column in JET_TABLECREATE.rgcolumncreate. The caller sets cbStruct to
// sizeof(JET_COLUMNCREATE), and columnid and err are written back for each column.
typedef struct tag_JET_COLUMNCREATE {
  unsigned long cbStruct;
  char *szColumnName;
  JET_COLTYP coltyp;
  unsigned long cbMax;
  JET_GRBIT grbit;
  void *pvDefault;
  unsigned long cbDefault;
  unsigned long cp;
  JET_COLUMNID columnid;
  JET_ERR err;
} JET_COLUMNCREATE;

typedef struct tagJET_UNICODEINDEX {
  unsigned long lcid;
  unsigned long dwMapFlags;
} JET_UNICODEINDEX;

typedef struct tagJET_TUPLELIMITS {
  unsigned long chLengthMin;
  unsigned long chLengthMax;
  unsigned long chToIndexMax;
} JET_TUPLELIMITS;

typedef struct tagJET_CONDITIONALCOLUMN {
  unsigned long cbStruct;
  char *szColumnName;
  JET_GRBIT grbit;
} JET_CONDITIONALCOLUMN;

// szKey lists the segments as column names, each prefixed by '+' for ascending or '-' for
// descending and ended by a zero, with one more zero closing the list. cbKey counts every byte
// including the final zeros, so "+a\0-b\0\0" gives 7.
typedef struct tagJET_INDEXCREATE {
  unsigned long cbStruct;
  char *szIndexName;
  char *szKey;
  unsigned long cbKey;
  JET_GRBIT grbit;
  unsigned long ulDensity;
  // Which member is read depends on grbit: with JET_bitIndexUnicode it is pidxunicode, otherwise
  // lcid.
  union {
    unsigned long lcid;
    JET_UNICODEINDEX *pidxunicode;
  };
  union {
    unsigned long cbVarSegMac;
    JET_TUPLELIMITS *ptuplelimits;
  };
  // These are columns whose null or non-null state decides whether a row appears in the index;
  // cConditionalColumn gives their count.
  JET_CONDITIONALCOLUMN *rgconditionalcolumn;
  unsigned long cConditionalColumn;
  JET_ERR err;
  unsigned long cbKeyMost;
} JET_INDEXCREATE;

// The caller fills in the names and the column and index arrays with their counts. On success,
// tableid is an open table that the caller must close with JetCloseTable, and cCreated counts the
// objects made.
typedef struct tagJET_TABLECREATE {
  unsigned long cbStruct;
  char *szTableName;
  char *szTemplateTableName;
  unsigned long ulPages;
  unsigned long ulDensity;
  JET_COLUMNCREATE *rgcolumncreate;
  unsigned long cColumns;
  JET_INDEXCREATE *rgindexcreate;
  unsigned long cIndexes;
  JET_GRBIT grbit;
  JET_TABLEID tableid;
  unsigned long cCreated;
} JET_TABLECREATE;

// This is an array element for JetSetColumns. It has no cbStruct, and err receives each column's
// own result.
typedef struct {
  JET_COLUMNID columnid;
  const void *pvData;
  unsigned long cbData;
  JET_GRBIT grbit;
  unsigned long ibLongValue;
  unsigned long itagSequence;
  JET_ERR err;
} JET_SETCOLUMN;

// This is an optional extra argument of JetRetrieveColumn; the caller sets cbStruct to its size.
typedef struct {
  unsigned long cbStruct;
  unsigned long ibLongValue;
  unsigned long itagSequence;
  JET_COLUMNID columnidNextTagged;
} JET_RETINFO;

// System parameters.
#define JET_paramSystemPath 0
#define JET_paramTempPath 1
#define JET_paramLogFilePath 2
#define JET_paramBaseName 3
#define JET_paramEventSource 4
#define JET_paramMaxSessions 5
#define JET_paramCircularLog 17
#define JET_paramRecovery 34
#define JET_paramNoInformationEvent 50
#define JET_paramEventLoggingLevel 51

// Database options.
#define JET_bitDbReadOnly 0x00000001
#define JET_bitDbExclusive 0x00000002
#define JET_bitDbRecoveryOff 0x00000008
#define JET_bitDbShadowingOff 0x00000080
#define JET_bitDbOverwriteExisting 0x00000200

// Table options.
#define JET_bitTableDenyWrite 0x00000001
#define JET_bitTableDenyRead 0x00000002
#define JET_bitTableReadOnly 0x00000004
#define JET_bitTableUpdatable 0x00000008

// Column types.
#define JET_coltypNil 0
#define JET_coltypBit 1
#define JET_coltypUnsignedByte 2
#define JET_coltypShort 3
#define JET_coltypLong 4
#define JET_coltypCurrency 5
#define JET_coltypIEEESingle 6
#define JET_coltypIEEEDouble 7
#define JET_coltypDateTime 8
#define JET_coltypBinary 9
#define JET_coltypText 10
// The long types hold values beyond a regular column's limit. They are written piecewise using
// ibLongValue and the LV options of JetSetColumns.
#define JET_coltypLongBinary 11
#define JET_coltypLongText 12

// Column options.
#define JET_bitColumnFixed 0x00000001
// A column is fixed, variable (neither bit set) or tagged, and only tagged columns may be
// multi-valued.
#define JET_bitColumnTagged 0x00000002
#define JET_bitColumnNotNULL 0x00000004
#define JET_bitColumnVersion 0x00000008
#define JET_bitColumnAutoincrement 0x00000010
#define JET_bitColumnUpdatable 0x00000020
#define JET_bitColumnMultiValued 0x00000400

// Index options.
#define JET_bitIndexUnique 0x00000001
// A primary index orders the table's rows, and a table has at most one; adding a second fails with
// JET_errIndexHasPrimary.
#define JET_bitIndexPrimary 0x00000002
#define JET_bitIndexDisallowNull 0x00000004
// The ignore bits leave a row out of the index when all, any, or the first of its key columns is
// null.
#define JET_bitIndexIgnoreNull 0x00000008
#define JET_bitIndexIgnoreAnyNull 0x00000020
#define JET_bitIndexIgnoreFirstNull 0x00000040
#define JET_bitIndexLazyFlush 0x00000080
#define JET_bitIndexUnicode 0x00000800

// Column information levels.
#define JET_ColInfo 0

// JetMakeKey options.
#define JET_bitNewKey 0x00000001
// Cursor::MakeKey acts on JET_bitNewKey, JET_bitNormalizedKey and JET_bitKeyDataZeroLength, and
// reads neither limit bit.
#define JET_bitStrLimit 0x00000002
#define JET_bitSubStrLimit 0x00000004
#define JET_bitNormalizedKey 0x00000008
#define JET_bitKeyDataZeroLength 0x00000010

// JetSeek options.
#define JET_bitSeekEQ 0x00000001
// Cursor::Seek takes exactly one of the five seek bits, optionally together with
// JET_bitSetIndexRange, which it masks off.
#define JET_bitSeekLT 0x00000002
#define JET_bitSeekLE 0x00000004
#define JET_bitSeekGE 0x00000008
#define JET_bitSeekGT 0x00000010
#define JET_bitSetIndexRange 0x00000020

// JetMove offsets.
#define JET_MoveFirst (0x80000000)
// JET_MoveFirst and JET_MoveLast are sentinels; any other cRow counts rows, with negative values
// moving back. JET_MoveFirst is an unsigned literal, so passing it as long converts it, and
// Cursor::Move compares after the same conversion.
#define JET_MovePrevious (-1)
#define JET_MoveNext (+1)
#define JET_MoveLast (0x7fffffff)

// Transactions.
#define JET_bitCommitLazyFlush 0x00000001
// JET_bitRollbackAll has the same value as JET_bitCommitLazyFlush, but the two never meet because
// they go to different functions' grbit.
#define JET_bitWaitLastLevel0Commit 0x00000002
#define JET_bitRollbackAll 0x00000001

// JetPrepareUpdate kinds.
#define JET_prepInsert 0
// These are plain values for JetPrepareUpdate's prep argument, not bits to combine. JET_prepCancel
// discards a prepared change.
#define JET_prepReplace 2
#define JET_prepCancel 3
#define JET_prepReplaceNoLock 4
#define JET_prepInsertCopy 5

// JetSetColumn options.
#define JET_bitSetAppendLV 0x00000001
// With JET_bitSetSizeLV the data holds the new size of the long value instead of its bytes.
// JET_bitSetZeroLength stores a zero-length value rather than null.
#define JET_bitSetOverwriteLV 0x00000004
#define JET_bitSetSizeLV 0x00000008
#define JET_bitSetZeroLength 0x00000020

// JetRetrieveColumn options.
#define JET_bitRetrieveCopy 0x00000001

// Results: zero is success, positive values are warnings, negative values errors.
#define JET_errSuccess 0
#define JET_wrnColumnNull 1004
#define JET_wrnBufferTruncated 1006
#define JET_wrnDatabaseAttached 1007
#define JET_wrnSeekNotEqual 1039

// Errors are negative. Cursor.cpp returns JET_errRecordNotFound for a failed seek and
// JET_errNoCurrentRecord when a move runs off either end.
#define JET_errDatabaseDirtyShutdown (-550)
#define JET_errInvalidgrbit (-900)
#define JET_errInvalidName (-1002)
#define JET_errInvalidParameter (-1003)
#define JET_errColumnTooBig (-1005)
#define JET_errInvalidDatabaseId (-1010)
#define JET_errOutOfMemory (-1011)
#define JET_errRecordDeleted (-1017)
#define JET_errDiskIO (-1022)
#define JET_errInvalidPath (-1023)
#define JET_errInvalidDatabase (-1028)
#define JET_errNotInitialized (-1029)
#define JET_errAlreadyInitialized (-1030)
#define JET_errFileAccessDenied (-1032)
#define JET_errBufferTooSmall (-1038)
#define JET_errInvalidBufferSize (-1047)
#define JET_errNullKeyDisallowed (-1053)
#define JET_errNotInTransaction (-1054)
#define JET_errInstanceNameInUse (-1086)
#define JET_errWriteConflict (-1102)
#define JET_errTransTooDeep (-1103)
#define JET_errInvalidSesid (-1104)
#define JET_errInvalidInstance (-1115)
#define JET_errDatabaseDuplicate (-1201)
#define JET_errDatabaseInUse (-1202)
#define JET_errDatabaseNotFound (-1203)
#define JET_errDatabaseCorrupted (-1206)
#define JET_errTableDuplicate (-1303)
#define JET_errObjectNotFound (-1305)
#define JET_errInvalidTableId (-1310)
#define JET_errIndexHasPrimary (-1400)
#define JET_errIndexDuplicate (-1403)
#define JET_errIndexNotFound (-1404)
#define JET_errIndexInvalidDef (-1406)
#define JET_errPrimaryIndexCorrupted (-1413)
#define JET_errSecondaryIndexCorrupted (-1414)
#define JET_errNullInvalid (-1504)
#define JET_errColumnNotFound (-1507)
#define JET_errColumnDuplicate (-1508)
#define JET_errInvalidColumnType (-1511)
#define JET_errBadColumnId (-1517)
#define JET_errRecordNotFound (-1601)
#define JET_errNoCurrentRecord (-1603)
#define JET_errKeyDuplicate (-1605)
#define JET_errAlreadyPrepared (-1607)
#define JET_errKeyNotMade (-1608)
#define JET_errUpdateNotPrepared (-1609)
#define JET_errDiskFull (-1808)
#define JET_errPermissionDenied (-1809)
#define JET_errFileNotFound (-1811)

// Instances and sessions.
JET_ERR JET_API JetCreateInstance(JET_INSTANCE *pinstance, const char *szInstanceName);
// The instance is taken by pointer so that parameters can be set on it before JetInit.
JET_ERR JET_API JetSetSystemParameter(JET_INSTANCE *pinstance, JET_SESID sesid,
                                      unsigned long paramid, JET_API_PTR lParam,
                                      const char *szParam);
// JetInit starts an instance made by JetCreateInstance, and JetTerm ends it.
JET_ERR JET_API JetInit(JET_INSTANCE *pinstance);
JET_ERR JET_API JetTerm(JET_INSTANCE instance);
JET_ERR JET_API JetBeginSession(JET_INSTANCE instance, JET_SESID *psesid,
                                const char *szUserName, const char *szPassword);
JET_ERR JET_API JetEndSession(JET_SESID sesid, JET_GRBIT grbit);

// Databases.
JET_ERR JET_API JetCreateDatabase(JET_SESID sesid, const char *szFilename,
                                  const char *szConnect, JET_DBID *pdbid, JET_GRBIT grbit);
// A database file is first attached to the instance and then opened per session to get a dbid.
// JetCreateDatabase does both and returns the dbid at once.
JET_ERR JET_API JetAttachDatabase(JET_SESID sesid, const char *szFilename, JET_GRBIT grbit);
JET_ERR JET_API JetOpenDatabase(JET_SESID sesid, const char *szFilename, const char *szConnect,
                                JET_DBID *pdbid, JET_GRBIT grbit);

// Tables, columns and indexes.
JET_ERR JET_API JetCreateTableColumnIndex(JET_SESID sesid, JET_DBID dbid,
                                          JET_TABLECREATE *ptablecreate);
JET_ERR JET_API JetOpenTable(JET_SESID sesid, JET_DBID dbid, const char *szTableName,
                             const void *pvParameters, unsigned long cbParameters,
                             JET_GRBIT grbit, JET_TABLEID *ptableid);
JET_ERR JET_API JetCloseTable(JET_SESID sesid, JET_TABLEID tableid);
JET_ERR JET_API JetGetColumnInfo(JET_SESID sesid, JET_DBID dbid, const char *szTableName,
                                 const char *pColumnNameOrId, void *pvResult,
                                 unsigned long cbMax, unsigned long InfoLevel);

// Navigation and reading.
JET_ERR JET_API JetSetCurrentIndex(JET_SESID sesid, JET_TABLEID tableid, const char *szIndexName);
JET_ERR JET_API JetMove(JET_SESID sesid, JET_TABLEID tableid, long cRow, JET_GRBIT grbit);
JET_ERR JET_API JetMakeKey(JET_SESID sesid, JET_TABLEID tableid, const void *pvData,
                           unsigned long cbData, JET_GRBIT grbit);
JET_ERR JET_API JetSeek(JET_SESID sesid, JET_TABLEID tableid, JET_GRBIT grbit);
// A buffer that is too small gives JET_wrnBufferTruncated with the full size in pcbActual, and a
// null column gives JET_wrnColumnNull.
JET_ERR JET_API JetRetrieveColumn(JET_SESID sesid, JET_TABLEID tableid, JET_COLUMNID columnid,
                                  void *pvData, unsigned long cbData,
                                  unsigned long *pcbActual, JET_GRBIT grbit,
                                  JET_RETINFO *pretinfo);

// Transactions and changes.
JET_ERR JET_API JetBeginTransaction(JET_SESID sesid);
JET_ERR JET_API JetCommitTransaction(JET_SESID sesid, JET_GRBIT grbit);
JET_ERR JET_API JetRollback(JET_SESID sesid, JET_GRBIT grbit);
// Changes are staged from JetPrepareUpdate to JetUpdate. Calling JetSetColumns with no prepared
// update fails with JET_errUpdateNotPrepared.
JET_ERR JET_API JetPrepareUpdate(JET_SESID sesid, JET_TABLEID tableid, unsigned long prep);
JET_ERR JET_API JetSetColumns(JET_SESID sesid, JET_TABLEID tableid, JET_SETCOLUMN *psetcolumn,
                              unsigned long csetcolumn);
JET_ERR JET_API JetUpdate(JET_SESID sesid, JET_TABLEID tableid, void *pvBookmark,
                          unsigned long cbBookmark, unsigned long *pcbActual);
JET_ERR JET_API JetDelete(JET_SESID sesid, JET_TABLEID tableid);

// The signature of JetCreateInstance, which callers look up at run time.
typedef JET_ERR(JET_API *PFN_JetCreateInstance)(JET_INSTANCE *pinstance,
                                               const char *szInstanceName);

#ifdef __cplusplus
}
#endif

#endif
