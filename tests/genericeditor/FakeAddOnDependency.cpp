// The library one fake add-on links and its copies in a bundle tree cannot
// find: the add-on whose library is missing.
extern "C" __attribute__((visibility("default"))) int fake_addon_dependency()
{
    return 1;
}
