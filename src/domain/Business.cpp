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
  EnterpriseRecord record{};
  record.OwnerFullName = ToShortText(enterprise.OwnerInfo.FullName);
  record.OwnerPassport = ToShortText(enterprise.OwnerInfo.Passport);
  record.OwnerINN = ToShortText(enterprise.OwnerInfo.INN);
  record.OwnerOGRNIP = ToShortText(enterprise.OwnerInfo.OGRNIP);
  record.ProductName = ToShortText(enterprise.ProductInfo.Name);
  record.ProductGOST = ToShortText(enterprise.ProductInfo.GOST);
  record.ProductKind = ToShortText(enterprise.ProductInfo.Kind);
  record.Ownership = ToShortText(enterprise.Ownership);
  record.Name = ToShortText(enterprise.Name);
  record.Industry = ToShortText(enterprise.Industry);
  record.PartnerCount.Set(enterprise.PartnerCount);
  record.Competition = ToShortText(enterprise.Competition);
  return record;
}
