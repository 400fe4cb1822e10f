/*
 * Turns one seeded stream of numbers into enterprise records, collected in memory or written
 * straight to a file. RegisterGenerator::Next draws an industry, then the texts and numbers of one
 * SampleEnterprise through the helpers of the unnamed namespace, and hands the result to
 * MakeRecord. The generator's only state is its SeededRandom, which the helpers advance by
 * reference, so the order and number of draws decide what later fields and records hold. The check
 * digit functions serve both the makers of INN and OGRNIP and the functions that verify them, so
 * the two sides follow the same rule.
 */
#include "samples/RegisterGenerator.h"

#include <array>
#include <fstream>
#include <stdexcept>
#include <string_view>

#include "domain/ValueLists.h"
#include "samples/SampleRegisters.h"

namespace {

using namespace std::string_view_literals;

// Takes exactly one draw whatever N is, so a longer or shorter table changes the picks from that
// table but leaves the later draws in place. N must not be 0, since Below divides by it. The
// result refers into the table and is valid as long as the table is.
template <typename T, std::size_t N>
const T& Pick(SeededRandom& random, const std::array<T, N>& items) {
  return items[random.Below(N)];
}

// Appends `count` random decimal digits.
void AppendDigits(SeededRandom& random, std::u16string& out, int count) {
  // One draw per digit, so the count also decides how far the stream moves.
  for (int i = 0; i < count; ++i) out.push_back(static_cast<char16_t>(u'0' + random.Below(10)));
}

// Appends value as exactly `width` digits, with leading zeros.
void AppendNumber(std::u16string& out, std::uint64_t value, int width) {
  std::u16string digits(static_cast<std::size_t>(width), u'0');
  // Filled from the right: 7 with width 2 becomes "07". Digits beyond the width are lost on the
  // left, 123 becoming "23", so callers keep their values within the width.
  for (int i = width - 1; i >= 0; --i, value /= 10) {
    digits[static_cast<std::size_t>(i)] = static_cast<char16_t>(u'0' + value % 10);
  }
  out += digits;
}

// Meaningful for '0' to '9' only; the functions that verify a number run AllDigits before this is
// reached.
int Digit(char16_t c) { return c - u'0'; }

// True for empty text, so callers test the length as well. Digits of other scripts are refused,
// because Digit counts from '0'.
bool AllDigits(std::u16string_view text) {
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
  }
  return true;
}

// The INN check digit over the leading digits with these weights.
template <std::size_t N>
char16_t InnCheckDigit(std::u16string_view digits, const std::array<int, N>& weights) {
  // Reads the first N digits and ignores the rest, so a complete number can be passed; fewer than
  // N would read past the end. For 7712345678 and kInnWeights11 the sum is 291, 291 % 11 is 5, and
  // the digit is '5'. A remainder of 10 has no single digit and becomes 0 through the % 10.
  int sum = 0;
  for (std::size_t i = 0; i < N; ++i) sum += weights[i] * Digit(digits[i]);
  return static_cast<char16_t>(u'0' + sum % 11 % 10);
}

// Ten weights for the eleventh digit; the length of the array tells InnCheckDigit how many digits
// to read.
constexpr std::array<int, 10> kInnWeights11 = {7, 2, 4, 10, 3, 5, 9, 4, 6, 8};
// Eleven weights for the twelfth digit: the eleventh digit, itself a check digit, takes part with
// weight 8.
constexpr std::array<int, 11> kInnWeights12 = {3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8};

char16_t OgrnipCheckDigit(std::u16string_view first14) {
  // Fourteen decimal digits do not fit in 32 bits but are far below the 64-bit limit, so the
  // number can be built whole before the division.
  std::uint64_t number = 0;
  for (std::size_t i = 0; i < 14; ++i)
    number = number * 10 + static_cast<std::uint64_t>(Digit(first14[i]));
  // The remainder runs from 0 to 12, and % 10 turns 10, 11 and 12 into 0, 1 and 2. For
  // 30477000012345 the remainder is 3, so the digit is '3'.
  return static_cast<char16_t>(u'0' + number % 13 % 10);
}

// Regions as the first two digits of tax numbers.
std::uint64_t Region(SeededRandom& random) { return 1 + random.Below(89); }

// The order and length of this table and of those below are part of what a seed means: reordering
// or adding entries gives different registers for the same seed.
constexpr std::array kLegalForms = {u"ООО"sv, u"АО"sv, u"ПАО"sv, u"ЗАО"sv, u"ИП"sv};

// Masculine forms, to agree with the nouns of kWorkNouns; EnterpriseName joins any adjective with
// any noun.
constexpr std::array kPlaceAdjectives = {
    u"Уральский"sv, u"Сибирский"sv,  u"Северный"sv,  u"Волжский"sv,  u"Балтийский"sv,
    u"Донской"sv,   u"Камский"sv,    u"Кузнецкий"sv, u"Невский"sv,   u"Южный"sv,
    u"Окский"sv,    u"Приморский"sv, u"Алтайский"sv, u"Тверской"sv,  u"Енисейский"sv,
    u"Ленский"sv,   u"Печорский"sv,  u"Саянский"sv,  u"Ладожский"sv, u"Вятский"sv,
};

// Each noun here is masculine. A feminine or neuter one would need its own adjective forms.
constexpr std::array kWorkNouns = {
    u"завод"sv,
    u"комбинат"sv,
    u"трубный завод"sv,
    u"механический завод"sv,
    u"машиностроительный завод"sv,
    u"литейный двор"sv,
    u"промышленный холдинг"sv,
    u"ремонтный завод"sv,
    u"приборный завод"sv,
    u"горно-обогатительный комбинат"sv,
    u"лесокомбинат"sv,
    u"энергоцентр"sv,
};

// Heads and tails are joined without a space, and the tail keeps its capital: "ПромСнаб".
constexpr std::array kBrandHeads = {u"Пром"sv, u"Тех"sv,   u"Строй"sv, u"Энерго"sv, u"Метал"sv,
                                    u"Агро"sv, u"Нефте"sv, u"Гор"sv,   u"Лес"sv,    u"Маш"sv};
constexpr std::array kBrandTails = {u"Снаб"sv,     u"Ресурс"sv,    u"Инвест"sv, u"Сервис"sv,
                                    u"Комплект"sv, u"Проект"sv,    u"Торг"sv,   u"Альянс"sv,
                                    u"Систем"sv,   u"Технологии"sv};

// Male surnames; the female form is derived.
constexpr std::array kSurnames = {
    u"Иванов"sv,      u"Смирнов"sv,     u"Кузнецов"sv,   u"Попов"sv,      u"Васильев"sv,
    u"Петров"sv,      u"Соколов"sv,     u"Михайлов"sv,   u"Новиков"sv,    u"Фёдоров"sv,
    u"Морозов"sv,     u"Волков"sv,      u"Алексеев"sv,   u"Лебедев"sv,    u"Семёнов"sv,
    u"Егоров"sv,      u"Павлов"sv,      u"Козлов"sv,     u"Степанов"sv,   u"Николаев"sv,
    u"Орлов"sv,       u"Андреев"sv,     u"Макаров"sv,    u"Никитин"sv,    u"Захаров"sv,
    u"Зайцев"sv,      u"Соловьёв"sv,    u"Борисов"sv,    u"Яковлев"sv,    u"Григорьев"sv,
    u"Романов"sv,     u"Воробьёв"sv,    u"Сергеев"sv,    u"Кузьмин"sv,    u"Фролов"sv,
    u"Александров"sv, u"Дмитриев"sv,    u"Королёв"sv,    u"Гусев"sv,      u"Киселёв"sv,
    u"Ильин"sv,       u"Максимов"sv,    u"Поляков"sv,    u"Сорокин"sv,    u"Виноградов"sv,
    u"Ковалёв"sv,     u"Белов"sv,       u"Медведев"sv,   u"Антонов"sv,    u"Тарасов"sv,
    u"Жуков"sv,       u"Баранов"sv,     u"Филиппов"sv,   u"Комаров"sv,    u"Давыдов"sv,
    u"Беляев"sv,      u"Герасимов"sv,   u"Богданов"sv,   u"Осипов"sv,     u"Сидоров"sv,
    u"Матвеев"sv,     u"Титов"sv,       u"Марков"sv,     u"Миронов"sv,    u"Крылов"sv,
    u"Куликов"sv,     u"Карпов"sv,      u"Власов"sv,     u"Мельников"sv,  u"Денисов"sv,
    u"Гаврилов"sv,    u"Тихонов"sv,     u"Казаков"sv,    u"Афанасьев"sv,  u"Данилов"sv,
    u"Савельев"sv,    u"Тимофеев"sv,    u"Фомин"sv,      u"Чернов"sv,     u"Абрамов"sv,
    u"Мартынов"sv,    u"Ефимов"sv,      u"Федотов"sv,    u"Щербаков"sv,   u"Назаров"sv,
    u"Калинин"sv,     u"Исаев"sv,       u"Чернышёв"sv,   u"Быков"sv,      u"Маслов"sv,
    u"Родионов"sv,    u"Коновалов"sv,   u"Лазарев"sv,    u"Воронин"sv,    u"Климов"sv,
    u"Филатов"sv,     u"Пономарёв"sv,   u"Голубев"sv,    u"Кудрявцев"sv,  u"Прохоров"sv,
    u"Наумов"sv,      u"Потапов"sv,     u"Журавлёв"sv,   u"Овчинников"sv, u"Трофимов"sv,
    u"Леонов"sv,      u"Соболев"sv,     u"Ермаков"sv,    u"Колесников"sv, u"Гончаров"sv,
    u"Емельянов"sv,   u"Никифоров"sv,   u"Грачёв"sv,     u"Котов"sv,      u"Гришин"sv,
    u"Ефремов"sv,     u"Архипов"sv,     u"Громов"sv,     u"Кириллов"sv,   u"Малышев"sv,
    u"Панов"sv,       u"Моисеев"sv,     u"Румянцев"sv,   u"Акимов"sv,     u"Кондратьев"sv,
    u"Бирюков"sv,     u"Горбунов"sv,    u"Анисимов"sv,   u"Ерёмин"sv,     u"Тихомиров"sv,
    u"Галкин"sv,      u"Лукьянов"sv,    u"Михеев"sv,     u"Скворцов"sv,   u"Юдин"sv,
    u"Белоусов"sv,    u"Нестеров"sv,    u"Симонов"sv,    u"Прокофьев"sv,  u"Харитонов"sv,
    u"Князев"sv,      u"Цветков"sv,     u"Левин"sv,      u"Митрофанов"sv, u"Воронов"sv,
    u"Аксёнов"sv,     u"Софронов"sv,    u"Мальцев"sv,    u"Логинов"sv,    u"Горшков"sv,
    u"Савин"sv,       u"Краснов"sv,     u"Майоров"sv,    u"Демидов"sv,    u"Елисеев"sv,
    u"Рыбаков"sv,     u"Сафонов"sv,     u"Плотников"sv,  u"Дёмин"sv,      u"Хохлов"sv,
    u"Жданов"sv,      u"Новицкий"sv,    u"Вишневский"sv, u"Ковальский"sv, u"Островский"sv,
    u"Покровский"sv,  u"Соколовский"sv,
};

// The male and female lists may differ in length, since OwnerName makes one draw from one of them.
constexpr std::array kMaleNames = {
    u"Александр"sv, u"Алексей"sv,    u"Андрей"sv, u"Антон"sv,    u"Артём"sv,    u"Борис"sv,
    u"Вадим"sv,     u"Василий"sv,    u"Виктор"sv, u"Владимир"sv, u"Геннадий"sv, u"Григорий"sv,
    u"Дмитрий"sv,   u"Евгений"sv,    u"Егор"sv,   u"Иван"sv,     u"Игорь"sv,    u"Илья"sv,
    u"Кирилл"sv,    u"Константин"sv, u"Максим"sv, u"Михаил"sv,   u"Никита"sv,   u"Николай"sv,
    u"Олег"sv,      u"Павел"sv,      u"Пётр"sv,   u"Роман"sv,    u"Сергей"sv,   u"Станислав"sv,
    u"Степан"sv,    u"Тимур"sv,      u"Фёдор"sv,  u"Юрий"sv,     u"Ярослав"sv,
};

constexpr std::array kFemaleNames = {
    u"Александра"sv, u"Алина"sv,   u"Анастасия"sv, u"Анна"sv,      u"Валентина"sv, u"Вера"sv,
    u"Виктория"sv,   u"Галина"sv,  u"Дарья"sv,     u"Екатерина"sv, u"Елена"sv,     u"Ирина"sv,
    u"Ксения"sv,     u"Лариса"sv,  u"Любовь"sv,    u"Людмила"sv,   u"Марина"sv,    u"Мария"sv,
    u"Надежда"sv,    u"Наталья"sv, u"Нина"sv,      u"Ольга"sv,     u"Полина"sv,    u"Светлана"sv,
    u"Софья"sv,      u"Татьяна"sv, u"Юлия"sv,
};

// Patronymics: the son's and the daughter's form.
struct Patronymic {
  std::u16string_view Male;
  std::u16string_view Female;
};
// Both forms sit in one entry, so a single draw serves either sex and OwnerName picks the form
// afterwards.
constexpr std::array kPatronymics = {
    Patronymic{u"Александрович", u"Александровна"},
    Patronymic{u"Алексеевич", u"Алексеевна"},
    Patronymic{u"Андреевич", u"Андреевна"},
    Patronymic{u"Борисович", u"Борисовна"},
    Patronymic{u"Васильевич", u"Васильевна"},
    Patronymic{u"Викторович", u"Викторовна"},
    Patronymic{u"Владимирович", u"Владимировна"},
    Patronymic{u"Геннадьевич", u"Геннадьевна"},
    Patronymic{u"Дмитриевич", u"Дмитриевна"},
    Patronymic{u"Евгеньевич", u"Евгеньевна"},
    Patronymic{u"Иванович", u"Ивановна"},
    Patronymic{u"Игоревич", u"Игоревна"},
    Patronymic{u"Константинович", u"Константиновна"},
    Patronymic{u"Михайлович", u"Михайловна"},
    Patronymic{u"Николаевич", u"Николаевна"},
    Patronymic{u"Олегович", u"Олеговна"},
    Patronymic{u"Павлович", u"Павловна"},
    Patronymic{u"Петрович", u"Петровна"},
    Patronymic{u"Сергеевич", u"Сергеевна"},
    Patronymic{u"Юрьевич", u"Юрьевна"},
};

// Products by industry, in the order of the industries list, each with its standard.
struct Product {
  std::u16string_view Name;
  std::u16string_view GOST;
};
// The row index is the index into Industries, so both lists must change together. A missing last
// row would still compile and give products with empty names, while a surplus row would not
// compile.
constexpr std::array<std::array<Product, 3>, Industries.size()> kProductsByIndustry = {{
    {{{u"Щебень гранитный", u"ГОСТ 8267-93"},
      {u"Песок строительный", u"ГОСТ 8736-2014"},
      {u"Камень бутовый", u"ГОСТ 22132-76"}}},
    {{{u"Уголь каменный", u"ГОСТ 32464-2013"},
      {u"Концентрат железорудный", u"ГОСТ 32453-2013"},
      {u"Руда медная", u"ГОСТ 14180-80"}}},
    {{{u"Редуктор цилиндрический", u"ГОСТ 16162-93"},
      {u"Насос центробежный", u"ГОСТ 22247-96"},
      {u"Подшипник роликовый", u"ГОСТ 8328-75"}}},
    {{{u"Прокат листовой горячекатаный", u"ГОСТ 19903-2015"},
      {u"Трубы стальные бесшовные", u"ГОСТ 8732-78"},
      {u"Арматура стальная", u"ГОСТ 34028-2016"}}},
    {{{u"Бензин автомобильный", u"ГОСТ 32513-2013"},
      {u"Топливо дизельное", u"ГОСТ 32511-2013"},
      {u"Битум нефтяной дорожный", u"ГОСТ 33133-2014"}}},
    {{{u"Ткань хлопчатобумажная", u"ГОСТ 29298-2005"},
      {u"Обувь кожаная", u"ГОСТ 26167-2005"},
      {u"Изделия трикотажные", u"ГОСТ 31410-2009"}}},
    {{{u"Фанера клеёная", u"ГОСТ 3916.1-2018"},
      {u"Пиломатериалы хвойные", u"ГОСТ 8486-86"},
      {u"Плиты древесно-стружечные", u"ГОСТ 10632-2014"}}},
    {{{u"Манометр показывающий", u"ГОСТ 2405-88"},
      {u"Счётчик электрической энергии", u"ГОСТ 31818.11-2012"},
      {u"Термометр сопротивления", u"ГОСТ 6651-2009"}}},
    {{{u"Котёл водогрейный", u"ГОСТ 21563-2016"},
      {u"Теплообменник пластинчатый", u"ГОСТ 15518-87"},
      {u"Изоляция тепловая", u"ГОСТ 16381-77"}}},
    {{{u"Экскаватор карьерный", u"ГОСТ 30067-93"},
      {u"Кран мостовой", u"ГОСТ 25711-83"},
      {u"Пресс гидравлический", u"ГОСТ 28190-89"}}},
}};

// Drawn independently of the product, so a kind need not suit the product it stands beside.
constexpr std::array kProductKinds = {
    u"Готовая продукция"sv, u"Полуфабрикат"sv, u"Сырьё"sv,
    u"Комплектующие"sv,     u"Оборудование"sv, u"Товары народного потребления"sv};

// Gives names such as "ООО «Уральский завод»" or "АО «ПромСнаб-М»". The first pattern takes four
// draws and the second five, so the number of draws per record varies and a later record can't be
// reached without generating those before it.
std::u16string EnterpriseName(SeededRandom& random) {
  std::u16string name(Pick(random, kLegalForms));
  name += u" «";
  if (random.Percent(60)) {
    name += Pick(random, kPlaceAdjectives);
    name += u' ';
    name += Pick(random, kWorkNouns);
  } else {
    name += Pick(random, kBrandHeads);
    name += Pick(random, kBrandTails);
    // Applies within the 40 percent of brand names, so about 12 percent of all names end this way.
    if (random.Percent(30)) name += u"-М";
  }
  name += u'»';
  return name;
}

// Two rules cover the endings in kSurnames: "Новицкий" becomes "Новицкая", "Иванов" becomes
// "Иванова". A surname ending in "ой", for example, fits neither rule and would come out wrong if
// added to the table.
std::u16string FemaleSurname(std::u16string_view male) {
  if (male.ends_with(u"ий")) return std::u16string(male.substr(0, male.size() - 2)) + u"ая";
  return std::u16string(male) + u"а";
}

std::u16string OwnerName(SeededRandom& random) {
  // The sex is drawn first because surname, first name and patronymic must all agree with it.
  const bool female = random.Percent(35);
  const std::u16string_view surname = Pick(random, kSurnames);
  const Patronymic& patronymic = Pick(random, kPatronymics);
  std::u16string name = female ? FemaleSurname(surname) : std::u16string(surname);
  name += u' ';
  // Only the chosen side of the conditional is evaluated, so either sex costs one draw here and
  // four in the whole function.
  name += female ? Pick(random, kFemaleNames) : Pick(random, kMaleNames);
  name += u' ';
  name += female ? patronymic.Female : patronymic.Male;
  return name;
}

// Series (region and year of issue) and number: "4510 123456".
std::u16string Passport(SeededRandom& random) {
  // The first pair is 01 to 89 and the second 00 to 24; with the space and six digits the text is
  // 11 characters long.
  std::u16string passport;
  AppendNumber(passport, Region(random), 2);
  AppendNumber(passport, random.Below(25), 2);
  passport += u' ';
  AppendDigits(random, passport, 6);
  return passport;
}

// About one enterprise in twenty gets 50 to 499 partners and the others 0 to 20, so values from 21
// to 49 do not occur. Both ways take two draws.
std::int32_t PartnerCount(SeededRandom& random) {
  if (random.Percent(5)) return static_cast<std::int32_t>(50 + random.Below(450));
  return static_cast<std::int32_t>(random.Below(21));
}

}  // namespace

// The state moves by a fixed odd step and the shifts and multiplications only mix the returned
// copy, so any seed works, 0 included. Overflow wraps modulo 2^64, which unsigned arithmetic
// defines and the algorithm relies on.
std::uint64_t SeededRandom::Next() noexcept {
  std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::u16string MakePersonalInn(SeededRandom& random) {
  std::u16string inn;
  AppendNumber(inn, Region(random), 2);
  AppendNumber(inn, 1 + random.Below(50), 2);
  AppendDigits(random, inn, 6);
  // The ten digits so far give the eleventh, which must be in place before the next line because
  // the second weighting covers it. 7712345678 gets '5' and then '9'.
  inn.push_back(InnCheckDigit(inn, kInnWeights11));
  inn.push_back(InnCheckDigit(inn, kInnWeights12));
  return inn;
}

std::u16string MakeOgrnip(SeededRandom& random) {
  std::u16string ogrnip = u"3";
  AppendNumber(ogrnip, 4 + random.Below(21), 2);  // registered 2004 to 2024
  AppendNumber(ogrnip, Region(random), 2);
  AppendDigits(random, ogrnip, 9);
  // Exactly 14 digits are present here: the leading "3", two for the year, two for the region and
  // nine random ones.
  ogrnip.push_back(OgrnipCheckDigit(ogrnip));
  return ogrnip;
}

// The length and digit tests come first because InnCheckDigit indexes without checking. Empty text
// and 10-digit numbers are refused by the length.
bool InnChecksOut(std::u16string_view inn) {
  return inn.size() == 12 && AllDigits(inn) && InnCheckDigit(inn, kInnWeights11) == inn[10] &&
         InnCheckDigit(inn, kInnWeights12) == inn[11];
}

// The whole number is passed although the check digit is computed from its first 14 digits; the
// length test guarantees that they and the fifteenth exist.
bool OgrnipChecksOut(std::u16string_view ogrnip) {
  return ogrnip.size() == 15 && AllDigits(ogrnip) && OgrnipCheckDigit(ogrnip) == ogrnip[14];
}

// Each call moves the generator on, so the result depends on the seed and on how many calls came
// before.
EnterpriseRecord RegisterGenerator::Next() {
  // The draws are made one statement at a time, in this order: it fixes the register a seed gives.
  SampleEnterprise enterprise;
  // The index is kept because it selects both the product row and the industry's name, which must
  // belong together.
  const std::size_t industry = m_random.Below(Industries.size());
  const Product& product = Pick(m_random, kProductsByIndustry[industry]);
  enterprise.Name = EnterpriseName(m_random);
  enterprise.OwnerFullName = OwnerName(m_random);
  enterprise.OwnerPassport = Passport(m_random);
  enterprise.OwnerINN = MakePersonalInn(m_random);
  enterprise.OwnerOGRNIP = MakeOgrnip(m_random);
  enterprise.ProductName = product.Name;
  enterprise.ProductGOST = product.GOST;
  enterprise.ProductKind = Pick(m_random, kProductKinds);
  // Most enterprises of private entrepreneurs are private.
  enterprise.Ownership = OwnershipForms[m_random.Percent(85) ? 0 : 1];
  enterprise.Industry = Industries[industry];
  enterprise.PartnerCount = PartnerCount(m_random);
  enterprise.Competition = Pick(m_random, CompetitionLevels);
  return MakeRecord(enterprise);
}

// Gives the same records as WriteRegisterFile for the same seed. A smaller count gives the
// beginning of a larger register, since count does not influence the draws.
std::vector<EnterpriseRecord> GenerateRegister(std::size_t count, std::uint64_t seed) {
  RegisterGenerator generator(seed);
  std::vector<EnterpriseRecord> records;
  records.reserve(count);
  for (std::size_t i = 0; i < count; ++i) records.push_back(generator.Next());
  return records;
}

// Keeps one record in memory at a time, so the size of the register is limited by the disk. A
// count of 0 leaves an empty file, and a failure part way leaves the incomplete file behind.
void WriteRegisterFile(const std::filesystem::path& path, std::size_t count, std::uint64_t seed) {
  // Without binary mode, Windows would expand each byte equal to a line feed and shift the records
  // after it.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot create " + path.string());
  RegisterGenerator generator(seed);
  // A failed write leaves the stream in its error state, which ends the loop here and is reported
  // after the close.
  for (std::size_t i = 0; i < count && out; ++i) {
    const EnterpriseRecord record = generator.Next();
    // The file is the records' memory images back to back, with no header, so a change to the
    // layout of EnterpriseRecord changes the file format.
    out.write(reinterpret_cast<const char*>(&record), sizeof record);
  }
  // Closing flushes what is still buffered and can itself fail, for instance on a full disk, so
  // the state is tested after it.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}
