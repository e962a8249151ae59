// zembra-cart disk: makes disk images and moves files in and out of them.
#pragma once

#include <string>
#include <vector>

// args[0] is "disk"; the result is the exit status as RunCartTool's.
int RunDiskTool(const std::vector<std::string>& args, std::string* out, std::string* err);

extern const char kDiskUsage[];
