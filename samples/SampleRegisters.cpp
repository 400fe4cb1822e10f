/*
 * Builds enterprise records from readable text, for callers that need known data. Each path fills
 * a SampleEnterprise and ends in MakeRecord, the one place where its fields become those of an
 * EnterpriseRecord. SampleRegister repeats SampleRecord with varying names and partner counts,
 * while ShowcaseRegister converts a fixed list. Nothing is random or shared between calls, so
 * equal arguments give equal records.
 */
#include "samples/SampleRegisters.h"

#include "domain/ShortText.h"

// Copies field by field, so a field added to both types also needs a line here; otherwise it keeps
// the initial value from the braces below.
EnterpriseRecord MakeRecord(const SampleEnterprise& enterprise) {
  EnterpriseRecord record{};
  record.OwnerFullName = ToShortText(enterprise.OwnerFullName);
  record.OwnerPassport = ToShortText(enterprise.OwnerPassport);
  record.OwnerINN = ToShortText(enterprise.OwnerINN);
  record.OwnerOGRNIP = ToShortText(enterprise.OwnerOGRNIP);
  record.ProductName = ToShortText(enterprise.ProductName);
  record.ProductGOST = ToShortText(enterprise.ProductGOST);
  record.ProductKind = ToShortText(enterprise.ProductKind);
  record.Ownership = ToShortText(enterprise.Ownership);
  record.Name = ToShortText(enterprise.Name);
  record.Industry = ToShortText(enterprise.Industry);
  record.PartnerCount.Set(enterprise.PartnerCount);
  record.Competition = ToShortText(enterprise.Competition);
  return record;
}

// Name, owner and product derive from the name and count becomes the partner count; the other
// fields are the same in each record, so searches on them match all samples.
EnterpriseRecord SampleRecord(const std::u16string& name, std::int32_t count) {
  return MakeRecord({.Name = name,
                     .Ownership = u"Частная",
                     .Industry = u"МЕТАЛЛУРГИЯ",
                     .PartnerCount = count,
                     .Competition = u"Средняя",
                     .OwnerFullName = u"Владелец " + name,
                     .OwnerPassport = u"4510 123456",
                     .OwnerINN = u"771234567890",
                     .OwnerOGRNIP = u"304770000123456",
                     .ProductName = u"Продукт " + name,
                     .ProductGOST = u"ГОСТ 1234-90",
                     .ProductKind = u"Тип"});
}

// With numbered false the records share one name and differ in the partner count alone, which
// gives duplicates for sorting and searching. With it true, the name "Завод" gives "Завод 0",
// "Завод 1" and so on, the number equal to the partner count. A count of 0 gives an empty vector.
std::vector<EnterpriseRecord> SampleRegister(std::size_t count, const std::u16string& name,
                                             bool numbered) {
  std::vector<EnterpriseRecord> records;
  records.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // std::to_string yields plain ASCII digits, so widening them one by one to char16_t is exact.
    const std::string number = std::to_string(i);
    const std::u16string named =
        numbered ? name + u" " + std::u16string(number.begin(), number.end()) : name;
    records.push_back(SampleRecord(named, static_cast<std::int32_t>(i)));
  }
  return records;
}

// The entries are initialised by position, so they depend on the member order of SampleEnterprise.
// Swapping two text members there would still compile and put the values in the wrong fields.
std::vector<EnterpriseRecord> ShowcaseRegister() {
  // Name, ownership, industry, partners, competition; owner: name, passport, INN, OGRNIP;
  // product: name, GOST, kind.
  const SampleEnterprise showcase[] = {
      {u"Уралтрубосталь", u"Частная", u"МЕТАЛЛУРГИЯ", 4, u"Высокая", u"Петров Сергей Иванович",
       u"6503 412587", u"667102345678", u"304667013500012", u"Трубы стальные", u"ГОСТ 10704-91",
       u"Прокат"},
      {u"Волжский механический завод", u"Государственная", u"МАШИНОСТРОЕНИЕ", 12, u"Средняя",
       u"Смирнова Анна Павловна", u"3604 118920", u"344501987654", u"305344302200041",
       u"Редукторы цилиндрические", u"ГОСТ 16162-93", u"Узлы"},
      {u"Северная нефтепереработка", u"Частная", u"НЕФТЕПЕРЕРАБАТЫВАЮЩАЯ ПРОМЫШЛЕННОСТЬ", 3,
       u"Низкая", u"Кузнецов Олег Викторович", u"1102 563214", u"110203456789", u"308110105600019",
       u"Топливо дизельное", u"ГОСТ 32511-2013", u"Топливо"},
      {u"Текстиль-Иваново", u"Частная", u"ЛЕГКАЯ ПРОМЫШЛЕННОСТЬ", 2, u"Высокая",
       u"Морозова Елена Сергеевна", u"2401 774105", u"370204561230", u"304370213100027",
       u"Ткань бязь", u"ГОСТ 29298-2005", u"Ткани"},
      {u"Кедр", u"Частная", u"ДЕРЕВООБРАБАТЫВАЮЩАЯ ПРОМЫШЛЕННОСТЬ", 1, u"Средняя",
       u"Волков Андрей Николаевич", u"0405 220318", u"240801239876", u"310246801900034",
       u"Доска обрезная", u"ГОСТ 8486-86", u"Пиломатериалы"},
      {u"Точприбор", u"Государственная", u"ПРИБОРОСТРОЕНИЕ", 7, u"Низкая",
       u"Лебедев Игорь Александрович", u"4512 908761", u"772809876543", u"306770000456781",
       u"Манометры показывающие", u"ГОСТ 2405-88", u"Приборы"},
      {u"Теплосеть-Энерго", u"Государственная", u"ТЕПЛОЭНЕРГЕТИКА", 5, u"Низкая",
       u"Новикова Мария Дмитриевна", u"5009 341276", u"540612347890", u"307540613800052",
       u"Теплоноситель", u"ГОСТ 30494-2011", u"Услуги"},
      {u"Кузбасская горная компания", u"Частная", u"ГОРНОДОБЫВАЮЩАЯ ПРОМЫШЛЕННОСТЬ", 9, u"Средняя",
       u"Соколов Павел Евгеньевич", u"3207 650943", u"420512398761", u"309420535700068",
       u"Уголь каменный", u"ГОСТ 32464-2013", u"Сырьё"},
  };
  // The records keep the order of the list above.
  std::vector<EnterpriseRecord> records;
  for (const SampleEnterprise& enterprise : showcase) records.push_back(MakeRecord(enterprise));
  return records;
}
