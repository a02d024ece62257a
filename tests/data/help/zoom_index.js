var dictwords = ["empresas 0 3",
"formula 2 1",
"substituir 1 2 2 5",
"trabajadores 0 1"];
