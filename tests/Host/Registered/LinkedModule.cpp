// A module that only registers itself: nothing refers to this file, so it reaches the test
// program only through whole-archive linking of its library.
#include "Platform/Host/Module.h"
#include "Platform/Host/Registry.h"

namespace {

class LinkedModule : public host::Module {
public:
    std::string answer() { return "linked"; }
};

const host::ModuleRegistrar<LinkedModule> registrar{"Linked", {host::sync("answer", &LinkedModule::answer)}};

} // namespace
