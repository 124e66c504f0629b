// Compiles the precompiled GoogleTest header that the test executables
// share; the header comes in through the build's forced include.
