#ifndef LUMIVEX_UPDATER_LUMIVEX_SYNC_TABLE_NAMES_H
#define LUMIVEX_UPDATER_LUMIVEX_SYNC_TABLE_NAMES_H

// The names of the sync cursor rows, one per data type. The vector cursor
// lives in picvector.db, every other one in lumivex.db. The stored files key
// their rows by these texts, so they never change.
static const char LUMIVEX_DIFF_TABLENAME[] = "lumi_vex_sync_info";
static const char LUMIVEX_GETTAGS_TABLENAME[] = "lumi_vex_tags_info";
static const char LUMIVEX_FACEREMARK_TABLENAME[] = "cloud_face_remark_info";
static const char LUMIVEX_VECTOR_DIFF_TABLENAME[] = "cloud_vector_sync_info";

#endif
