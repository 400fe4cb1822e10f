/*
 * Converts between an enterprise with UTF-16 texts and its packed record; both directions walk the
 * same field-to-slot map, so the differing field orders do not matter.
 */
#include "domain/Business.h"

#include "domain/RecordFields.h"

Enterprise::Enterprise(const EnterpriseRecord& record) : PartnerCount(record.PartnerCount.Get()) {
  for (const TextField field : kTextFields) {
    EnterpriseText(*this, field) = FromShortText(record.*RecordSlot(field));
  }
}

EnterpriseRecord ToRecord(const Enterprise& enterprise) {
  EnterpriseRecord record;
  WriteRecord(enterprise, record);
  return record;
}

void WriteRecord(const Enterprise& enterprise, EnterpriseRecord& record) {
  for (const TextField field : kTextFields) {
    StoreShortText(record.*RecordSlot(field), EnterpriseText(enterprise, field));
  }
  // The count is no text field, so the loop above does not reach it.
  record.PartnerCount.Set(enterprise.PartnerCount);
}
