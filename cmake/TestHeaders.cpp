// Compiles the precompiled GoogleTest and GoogleMock headers that the test
// executables share; the headers come in through the build's forced include.
