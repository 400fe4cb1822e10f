#pragma once
// The look and behaviour shared by both enterprise tables.

class QTableView;
class QWidget;

// A read-only table named StringGrid1: whole-row selection, lines between all cells, rows 24
// pixels high, scroll bars when needed, no row header, columns the user cannot size.
QTableView* MakeSummaryTableView(QWidget* parent);
