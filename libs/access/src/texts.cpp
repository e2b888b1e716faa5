/*
 * Keeps the library's user-visible texts in English and German and hands them out by number. Each
 * table is written in UTF-8 and converted to the ANSI code page once, when it is first used.
 * Text() tries the German table first if German is forced or is the program's language, then the
 * English one, which therefore has to hold every number in use. A number found in neither gives an
 * empty string, not an error.
 */
#include <atomic>
#include <map>
#include <string>

#include "engine.h"
#include "plat/resources.h"
#include "plat/text.h"

namespace kobalink {

namespace {
// Atomic because texts are not fetched by one thread alone: a file transfer calls Text() on its
// own thread to word its errors.
std::atomic<bool> g_german{false};

const std::map<unsigned, std::string>& English() {
  // The static makes the conversion run once; a second thread that arrives during the first call
  // waits until the table is complete.
  static const std::map<unsigned, std::string> t = plat::Utf8TableToAnsi<std::map<unsigned, std::string>>({
      {2000, "Kobalink Warning"},
      {2001, "Password missing.\nNo Operands can be modified."},
      {2004, "login failed\r\n"},
      {2005, "No XKJ Controller found"},
      {2007, "Checking Controller..."},
      {2008, "Password detected"},
      {2010, "Success"},
      {2011, "bad state"},
      {2012, "Searching XKJ Controller... "},
      {2013, "Project build date"},
      {2014, "The password is too long: at most 29 characters."},
      {2015, "The password must not contain control characters."},
      {2016, "The controller address 0.0.0.0 is not valid: it would reach this PC. Enter the controller's IP address."},
      {2017, "Could not open PC file"},
      {2018, "Could not write PC file"},
      {2100, "ZVK Login to XKJ"},
      {2101, "&Retry"},
      {2102, "&Close"},
      {2103, "&Target Controller:"},
      {2104, "Kernel &Version:"},
      {2105, "Loaded &Project:"},
      {2106, "&State:"},
      {2110, " ZVK Password"},
      {2111, "Enter ZVK Password"},
      {2112, "&OK"},
      {2113, "&Cancel"},
  });
  return t;
}

const std::map<unsigned, std::string>& German() {
  // A number absent here still gets a text: 2017 and 2018 are only in the English table, so
  // Text(2017) gives the English wording in German too.
  static const std::map<unsigned, std::string> t = plat::Utf8TableToAnsi<std::map<unsigned, std::string>>({
      {2000, "Kobalink Warnung"},
      {2001, "Passwort fehlt.\nOperanden können nicht geändert werden."},
      {2004, "Login Fehler\r\n"},
      {2005, "Keine XKJ Steuerung gefunden"},
      {2007, "Überprüfe Steuerung..."},
      {2008, "Password entdeckt"},
      {2010, "Erfolg"},
      {2011, "ungültiger Zustand"},
      {2012, "Suche Steuerung... "},
      {2013, "Datum der Projekterstellung"},
      {2014, "Das Passwort ist zu lang: höchstens 29 Zeichen."},
      {2015, "Das Passwort darf keine Steuerzeichen enthalten."},
      {2016, "Die Steuerungsadresse 0.0.0.0 ist ungültig: sie erreicht diesen PC. Bitte die IP-Adresse der Steuerung eintragen."},
      {2100, "ZVK Login"},
      {2101, "&Wiederholen"},
      {2102, "&Schließen"},
      {2103, "S&teuerung:"},
      {2104, "Kernel &Version:"},
      {2105, "Aktives &Projekt:"},
      {2106, "St&atus:"},
      {2110, " ZVK Passwort"},
      {2111, "ZVK Passwort eintragen"},
      {2112, "&OK"},
      {2113, "&Abbrechen"},
  });
  return t;
}
}  // namespace

// The program's language decides; tests may force German.
void SetGermanTexts(bool german) { g_german = german; }

std::string Text(unsigned id) {
  // The flag can only add German. With it off the platform's language still decides, so
  // SetGermanTexts(false) does not force English.
  if (g_german || plat::CurrentLanguage() == plat::Language::German) {
    auto it = German().find(id);
    if (it != German().end()) return it->second;
  }
  auto it = English().find(id);
  return it != English().end() ? it->second : std::string();
}

}  // namespace kobalink
