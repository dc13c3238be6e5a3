#pragma once

#include <QLocale>

namespace kestrune::test {

// Sets the default locale for the scope: displayed numbers follow it.
class LocaleScope {
public:
    explicit LocaleScope(const QLocale& locale) : previous_(QLocale()) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(previous_); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

private:
    QLocale previous_;
};

inline const QLocale russian(QLocale::Russian, QLocale::Russia);
inline const QLocale english(QLocale::English, QLocale::UnitedStates);

} // namespace kestrune::test
