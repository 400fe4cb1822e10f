#pragma once
// The named faults as rows of a Qt Test data function: one column, "fault", one row a fault,
// named as in the table.

#include <QMetaType>
#include <QString>
#include <QtTest>
#include <vector>

#include "support/FaultCatalogue.h"

Q_DECLARE_METATYPE(NamedFault)

inline void AddFaultRows(const std::vector<NamedFault>& faults) {
  QTest::addColumn<NamedFault>("fault");
  for (const NamedFault& fault : faults) QTest::newRow(fault.Name.c_str()) << fault;
}

// The error box's text for a fault: the error's text as a sentence.
inline QString ErrorBoxText(const NamedFault& fault) {
  return QString::fromStdString(fault.Message) + QLatin1Char('.');
}
