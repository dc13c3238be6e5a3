#pragma once

#include "KestruneLaser/Store/StudioStore.hpp"

#include <QObject>

namespace kestrune::test {

// Counts the store's announcements that changed one published field (pass the field as a record
// or a getter returning a reference shows it).
class FieldSpy {
public:
    template <typename T>
    FieldSpy(const StudioStore& store, const T& field)
    {
        connection_ = QObject::connect(&store, &StudioStore::changed, [&store, &field, this] {
            if (store.announces(field))
                ++count_;
        });
    }
    // A copy (a getter returning by value) is no field of the store.
    template <typename T>
    FieldSpy(const StudioStore& store, const T&& copy) = delete;
    ~FieldSpy() { QObject::disconnect(connection_); }
    FieldSpy(const FieldSpy&) = delete;
    FieldSpy& operator=(const FieldSpy&) = delete;

    int count() const { return count_; }

private:
    QMetaObject::Connection connection_;
    int count_ = 0;
};

} // namespace kestrune::test
