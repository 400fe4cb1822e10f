#include "domain/Business.h"

Enterprise::Enterprise(const EnterpriseRecord& record)
    : Name(FromShortText(record.Name)),
      Ownership(FromShortText(record.Ownership)),
      Industry(FromShortText(record.Industry)),
      PartnerCount(record.PartnerCount.Get()),
      Competition(FromShortText(record.Competition)),
      OwnerInfo{FromShortText(record.OwnerFullName), FromShortText(record.OwnerPassport),
                FromShortText(record.OwnerINN), FromShortText(record.OwnerOGRNIP)},
      ProductInfo{FromShortText(record.ProductName), FromShortText(record.ProductGOST),
                  FromShortText(record.ProductKind)} {}

EnterpriseRecord ToRecord(const Enterprise& enterprise) {
  EnterpriseRecord record;
  WriteRecord(enterprise, record);
  return record;
}

void WriteRecord(const Enterprise& enterprise, EnterpriseRecord& record) {
  StoreShortText(record.OwnerFullName, enterprise.OwnerInfo.FullName);
  StoreShortText(record.OwnerPassport, enterprise.OwnerInfo.Passport);
  StoreShortText(record.OwnerINN, enterprise.OwnerInfo.INN);
  StoreShortText(record.OwnerOGRNIP, enterprise.OwnerInfo.OGRNIP);
  StoreShortText(record.ProductName, enterprise.ProductInfo.Name);
  StoreShortText(record.ProductGOST, enterprise.ProductInfo.GOST);
  StoreShortText(record.ProductKind, enterprise.ProductInfo.Kind);
  StoreShortText(record.Ownership, enterprise.Ownership);
  StoreShortText(record.Name, enterprise.Name);
  StoreShortText(record.Industry, enterprise.Industry);
  record.PartnerCount.Set(enterprise.PartnerCount);
  StoreShortText(record.Competition, enterprise.Competition);
}
