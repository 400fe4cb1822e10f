/*
 * Zeroes the text tails in a copy, leaving the caller's record untouched.
 */
#include "domain/RecordFields.h"

EnterpriseRecord StoredRecord(const EnterpriseRecord& record) noexcept {
  EnterpriseRecord stored = record;
  for (const TextField field : kTextFields) ZeroTail(stored.*RecordSlot(field));
  return stored;
}
