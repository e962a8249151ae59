#include "cartridge_import.h"

#include "cart_builder.h"
#include "cart_import.h"

std::unique_ptr<cCartridge> ImportCartridge(const std::vector<std::string>& inputs, std::string* error,
                                            std::vector<std::string>* notes)
{
    cCartBuilder builder;
    std::string fallbackTitle;
    if (!ImportDumps(inputs, &builder, &fallbackTitle, error))
        return nullptr;
    if (builder.Empty()) {
        *error = (inputs.empty() ? std::string("import") : inputs[0]) + ": the dumps hold nothing to load";
        return nullptr;
    }
    std::string title = builder.ProgramTitle();
    if (title.empty())
        title = fallbackTitle;
    builder.Cartridge().SetTitle(title.empty() ? nullptr : title.c_str());
    if (notes)
        *notes = builder.Notes();
    auto cartridge = std::make_unique<cCartridge>();
    cartridge->TakeContents(builder.Cartridge());
    return cartridge;
}
