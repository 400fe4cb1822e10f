#pragma once
// Qt's own texts (the context menu of text fields and drop-down lists) in Russian, like the rest
// of the interface.

class QCoreApplication;

// Installs Qt's Russian translation on the application: from a "translations" folder beside the
// executable first, where the Windows build puts it, then from Qt's own translations folder.
// Answers whether one was found; without it Qt's texts stay in English.
bool LoadQtTranslation(QCoreApplication& application);
