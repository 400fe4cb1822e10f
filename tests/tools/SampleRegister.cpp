// Writes a small register of made-up enterprises, for screenshots and trying the program out.
// Usage: sample_register FILE (the file is replaced).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "domain/EnterpriseRecord.h"
#include "domain/ShortText.h"
#include "registry/EnterpriseList.h"

namespace {

struct Sample {
  std::u16string Name, Ownership, Industry;
  int PartnerCount;
  std::u16string Competition;
  std::u16string FullName, Passport, INN, OGRNIP;
  std::u16string Product, GOST, Kind;
};

const Sample kSamples[] = {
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

EnterpriseRecord RecordOf(const Sample& s) {
  EnterpriseRecord record{};
  record.OwnerFullName = ToShortText(s.FullName);
  record.OwnerPassport = ToShortText(s.Passport);
  record.OwnerINN = ToShortText(s.INN);
  record.OwnerOGRNIP = ToShortText(s.OGRNIP);
  record.ProductName = ToShortText(s.Product);
  record.ProductGOST = ToShortText(s.GOST);
  record.ProductKind = ToShortText(s.Kind);
  record.Ownership = ToShortText(s.Ownership);
  record.Name = ToShortText(s.Name);
  record.Industry = ToShortText(s.Industry);
  record.PartnerCount.Set(s.PartnerCount);
  record.Competition = ToShortText(s.Competition);
  return record;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  try {
    const std::filesystem::path file = argv[1];
    std::filesystem::remove(file);
    EnterpriseList list(file);
    for (const Sample& sample : kSamples) list.AddEnterprise(RecordOf(sample));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.what());
    return 1;
  }
  return 0;
}
