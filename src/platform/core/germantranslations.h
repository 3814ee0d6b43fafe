#pragma once

// Qt's own texts (file dialogs, message box buttons, context menus, the
// command line's help) in German, whatever the system's language: the
// program's texts are German and so is its operator. The translations come
// from where this Qt keeps them (Debian: qt6-translations-l10n).

class QCoreApplication;

namespace oxel {

// Installs Qt's German translations into `app` and makes German the default
// locale. False when no translation could be found; Qt then speaks English.
bool installGermanTranslations(QCoreApplication &app);

} // namespace oxel
