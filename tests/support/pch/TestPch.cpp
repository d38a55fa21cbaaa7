// Hosts the precompiled header that the QtTest programs share; it runs nothing.
int main()
{
    return 0;
}
