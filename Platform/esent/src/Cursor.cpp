/*
 * Keeps one position on one index of a table. The position is a state (before the first entry, on
 * an entry, in the gap left by an erased entry, or after the last) plus entry_, a slot in the
 * index's sorted entries. A cursor joins its table's cursors list when built and leaves it when
 * destroyed. EntryInserted and EntryErasing keep entry_ on the same row as slots shift, and after
 * Orphan every call reports JET_errInvalidTableId. Seeking takes MakeKey calls, either one per
 * segment or one normalized key, followed by Seek.
 */
#include "Cursor.h"

#include <algorithm>

#include "KeyNormalizer.h"
#include "Table.h"

namespace corvjet {

Cursor::Cursor(Session *session, Database *database, Table *table, bool updatable)
    : session_(session), database_(database), table_(table), updatable_(updatable) {
  table_->cursors.push_back(this);
  // The cursor starts on the index that FindIndex gives for no name, on its first entry when there
  // is one.
  index_ = table_->FindIndex(nullptr);
  PositionFirst();
}

Cursor::~Cursor() {
  if (!table_) return;
  auto &list = table_->cursors;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void Cursor::Orphan() {
  table_ = nullptr;
  index_ = nullptr;
  position_ = Position::BeforeFirst;
  prepared = Prepared::None;
  keyMade_ = false;
}

void Cursor::PositionFirst() {
  if (index_ && !index_->entries.empty()) {
    position_ = Position::On;
    entry_ = 0;
  } else {
    position_ = Position::BeforeFirst;
  }
}

JET_ERR Cursor::SetIndex(const char *indexName) {
  if (!table_) return JET_errInvalidTableId;
  Index *index = table_->FindIndex(indexName);
  if (!index) return JET_errIndexNotFound;
  // Selecting the current index again keeps the position.
  if (index == index_) return JET_errSuccess;
  index_ = index;
  // Switching index drops any key under construction, since its segments belong to the old index.
  key_.clear();
  keySegments_ = 0;
  keyMade_ = false;
  PositionFirst();
  return JET_errSuccess;
}

JET_ERR Cursor::Move(long rows) {
  if (!table_) return JET_errInvalidTableId;
  const size_t count = index_->entries.size();
  if (rows == long(JET_MoveFirst) || rows == long(JET_MoveLast)) {
    if (count == 0) {
      position_ = rows == long(JET_MoveFirst) ? Position::BeforeFirst : Position::AfterLast;
      return JET_errNoCurrentRecord;
    }
    position_ = Position::On;
    entry_ = rows == long(JET_MoveFirst) ? 0 : count - 1;
    return JET_errSuccess;
  }
  if (rows == 0) {
    if (position_ == Position::On) return JET_errSuccess;
    return position_ == Position::Gap ? JET_errRecordDeleted : JET_errNoCurrentRecord;
  }
  // Rows are stepped one at a time, and reaching either end stops with JET_errNoCurrentRecord.
  // Moving forward from a gap does not increment, because entry_ already names the entry that
  // followed the erased one. For example, with entries 0 to 2 and the cursor on 1, erasing 1
  // leaves a gap at 1, and MoveNext lands on what was entry 2.
  for (long step = 0; step < (rows > 0 ? rows : -rows); ++step) {
    if (rows > 0) {
      switch (position_) {
        case Position::BeforeFirst:
          entry_ = 0;
          break;
        case Position::On:
          ++entry_;
          break;
        case Position::Gap:
          break;
        case Position::AfterLast:
          return JET_errNoCurrentRecord;
      }
      if (entry_ >= count) {
        position_ = Position::AfterLast;
        return JET_errNoCurrentRecord;
      }
    } else {
      if (position_ == Position::BeforeFirst) return JET_errNoCurrentRecord;
      // From after the last entry, entry_ is set to count so that the decrement lands on the last
      // entry.
      if (position_ == Position::AfterLast) entry_ = count;
      if (entry_ == 0) {
        position_ = Position::BeforeFirst;
        return JET_errNoCurrentRecord;
      }
      --entry_;
    }
    position_ = Position::On;
  }
  return JET_errSuccess;
}

JET_ERR Cursor::MakeKey(const void *data, unsigned long size, JET_GRBIT grbit) {
  if (!table_) return JET_errInvalidTableId;
  if (grbit & JET_bitNewKey) {
    key_.clear();
    keySegments_ = 0;
    keyMade_ = false;
  } else if (!keyMade_) {
    return JET_errKeyNotMade;
  }
  if (size > 0 && !data) return JET_errInvalidParameter;
  // A normalized key is taken byte for byte and counts as covering every segment, so no further
  // segment can be appended to it.
  if (grbit & JET_bitNormalizedKey) {
    key_.assign(static_cast<const char *>(data), size);
    keySegments_ = index_->segments.size();
    keyMade_ = true;
    return JET_errSuccess;
  }
  if (keySegments_ >= index_->segments.size()) return JET_errInvalidParameter;
  const IndexSegment &segment = index_->segments[keySegments_];
  Value value;
  // A size of zero without JET_bitKeyDataZeroLength leaves value as constructed, while the bit
  // sets an empty view. The two cases therefore reach AppendSegment as different values.
  if (size > 0)
    value = std::string_view(static_cast<const char *>(data), size);
  else if (grbit & JET_bitKeyDataZeroLength)
    value = std::string_view();
  KeyNormalizer::AppendSegment(&key_, table_->columns[segment.column], value, segment.descending,
                               index_->lcid, index_->mapFlags);
  ++keySegments_;
  keyMade_ = true;
  return JET_errSuccess;
}

JET_ERR Cursor::Seek(JET_GRBIT grbit) {
  if (!table_) return JET_errInvalidTableId;
  if (!keyMade_) return JET_errKeyNotMade;
  const auto &entries = index_->entries;
  const std::string_view key = key_;
  // A partial key (fewer segments) matches every entry that begins with it.
  auto matches = [&](size_t at) { return entries[at].key.substr(0, key.size()) == key; };
  // Returns the first slot after every entry that begins with key. With keys a, ab, ab, b and key
  // ab, LowerBound is 1 and pastMatches is 3, so EQ and GE land on 1, GT on 3, LE on 2 and LT on
  // 0.
  auto pastMatches = [&]() {
    size_t at = index_->LowerBound(key);
    while (at < entries.size() && matches(at)) ++at;
    return at;
  };
  size_t found = 0;
  JET_ERR result = JET_errSuccess;
  // JET_bitSetIndexRange is masked off and not otherwise acted on. Any other combination of bits
  // is rejected.
  switch (grbit & ~JET_GRBIT(JET_bitSetIndexRange)) {
    case JET_bitSeekEQ:
      found = index_->LowerBound(key);
      if (found >= entries.size() || !matches(found)) return JET_errRecordNotFound;
      break;
    case JET_bitSeekGE:
      found = index_->LowerBound(key);
      if (found >= entries.size()) return JET_errRecordNotFound;
      if (!matches(found)) result = JET_wrnSeekNotEqual;
      break;
    case JET_bitSeekGT:
      found = pastMatches();
      if (found >= entries.size()) return JET_errRecordNotFound;
      break;
    case JET_bitSeekLE:
      found = pastMatches();
      if (found == 0) return JET_errRecordNotFound;
      --found;
      if (!matches(found)) result = JET_wrnSeekNotEqual;
      break;
    case JET_bitSeekLT:
      found = index_->LowerBound(key);
      if (found == 0) return JET_errRecordNotFound;
      --found;
      break;
    default:
      return JET_errInvalidgrbit;
  }
  position_ = Position::On;
  entry_ = found;
  return result;
}

JET_ERR Cursor::CurrentRowId(uint64_t *rowid) const {
  if (!table_) return JET_errInvalidTableId;
  if (position_ == Position::On) {
    *rowid = index_->entries[entry_].rowid;
    return JET_errSuccess;
  }
  return position_ == Position::Gap ? JET_errRecordDeleted : JET_errNoCurrentRecord;
}

void Cursor::MoveToRow(uint64_t rowid) {
  if (!table_) return;
  // The position changes only when the entry at the lower bound of the row's key carries this row
  // id; otherwise the call changes nothing and reports nothing.
  const auto &key = table_->RowKey(rowid, table_->IndexPosition(index_));
  if (!key) return;
  size_t at = index_->LowerBound(*key);
  if (at < index_->entries.size() && index_->entries[at].rowid == rowid) {
    position_ = Position::On;
    entry_ = at;
  }
}

void Cursor::EntryInserted(const Index *index, size_t at) {
  if (index != index_) return;
  // An entry added at or before the current slot shifts entry_ so that it keeps naming the same
  // row: a cursor on slot 2 moves to 3 after an insert at 2.
  if ((position_ == Position::On || position_ == Position::Gap) && entry_ >= at) ++entry_;
}

void Cursor::EntryErasing(const Index *index, size_t at) {
  if (index != index_) return;
  if (position_ != Position::On && position_ != Position::Gap) return;
  // An erase before the current slot shifts entry_ down. Erasing the current entry turns On into
  // Gap and keeps entry_ as it is.
  if (entry_ > at) {
    --entry_;
  } else if (entry_ == at && position_ == Position::On) {
    position_ = Position::Gap;  // the entry that followed moves up to `at`
  }
}

}  // namespace corvjet
