#pragma once

#include "KestruneLaser/Store/StudioStore.hpp"

#include <QObject>

namespace kestrune::test {

// Counts the store's announcements that changed one record or field, named as announces() takes
// it: `FieldSpy plans(store, &StudioStore::Planning::plan)`.
class FieldSpy {
public:
    template <typename Name>
    FieldSpy(const StudioStore& store, Name name)
    {
        connection_ = QObject::connect(&store, &StudioStore::changed, [&store, name, this] {
            if (store.announces(name))
                ++count_;
        });
    }
    ~FieldSpy() { QObject::disconnect(connection_); }
    FieldSpy(const FieldSpy&) = delete;
    FieldSpy& operator=(const FieldSpy&) = delete;

    int count() const { return count_; }

private:
    QMetaObject::Connection connection_;
    int count_ = 0;
};

} // namespace kestrune::test
