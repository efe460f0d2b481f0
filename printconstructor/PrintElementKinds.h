#pragma once
// The element kinds of a sheet by their names: the one place a name becomes an element, for
// the designer's addElement and its template file alike.

#include <QStringView>
#include <memory>

class TPrintElement;

// A new element of the named kind with the defaults of its kind (an image loads the default
// picture); null for a name that is no kind. Names are case-sensitive and compared whole.
std::unique_ptr<TPrintElement> createPrintElement(QStringView kind);
