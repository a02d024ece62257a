var pagedata = [["./idh_00010.htm", "Primeros pasos", "Las empresas y los trabajadores.", "0"],
["./idh_00000.htm", "Contenido", "Lo que el manual explica.", "0"],
["./idh_23320.htm", "Substituir valores", "Cambiar una columna en todos los registros.", "0"]];
