// The program that carries the test programs' precompiled header
// (KELVA_QUICK_TESTS); it is built, never run.
int main()
{
    return 0;
}
