#include "tools/cli/RunTool.h"

#include "tools/cli/Failure.h"
#include "tools/cli/InterruptCleanup.h"

#include <cstdio>
#include <new>

namespace cli {

int RunTool(const char* name, const char* usage, int argc, char** argv,
            const std::function<int(const std::vector<std::string>&)>& run) {
    ProgramName = name;
    RemoveRegisteredOnInterrupt();
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::fprintf(stderr, "%s: %s\n%s", name, e.Reason.c_str(), usage);
        return 2;
    } catch (const Failure& f) {
        std::fprintf(stderr, "%s: %s: %s\n", name, f.File.c_str(), f.Reason.c_str());
        return 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", name);
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name, e.what());
        return 1;
    }
}

} // namespace cli
