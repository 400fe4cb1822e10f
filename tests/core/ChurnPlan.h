#pragma once
// A seeded sequence of additions and deletions: the process that makes them and the test that
// checks the data file after killing it draw the same steps from the same seed.

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "domain/EnterpriseRecord.h"
#include "support/TestFiles.h"

class ChurnPlan final {
 public:
  struct Step {
    bool Add = true;
    EnterpriseRecord Record{};  // the enterprise an addition brings
    std::size_t Index = 0;      // the enterprise a deletion takes away
  };

  explicit ChurnPlan(std::uint32_t seed) : m_random(seed) {}

  // The next step for a register of `count` enterprises: additions and deletions alike often,
  // so the register keeps its size; an empty register can only grow.
  Step Next(std::size_t count) {
    Step step;
    const std::uint32_t draw = m_random();
    step.Add = count == 0 || draw % 2 == 0;
    if (step.Add) {
      const std::int32_t number = static_cast<std::int32_t>(m_random() % 1000000);
      std::u16string name = u"Шаг ";
      for (char c : std::to_string(number)) name += static_cast<char16_t>(c);
      step.Record = SampleRecord(name, number);
    } else {
      step.Index = m_random() % count;
    }
    return step;
  }

  // Applies a step to the records of a register.
  static void Apply(const Step& step, std::vector<EnterpriseRecord>& records) {
    if (step.Add) {
      records.push_back(step.Record);
    } else {
      records.erase(records.begin() + static_cast<std::ptrdiff_t>(step.Index));
    }
  }

 private:
  std::mt19937 m_random;
};
